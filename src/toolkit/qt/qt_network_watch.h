// The system's word that the network is reachable again, through QNetworkInformation.
#pragma once

#include <QObject>
#include <QWebEnginePage>

#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

// Calls `on_back` each time the system's reachability returns to online, for as long as
// `context` exists. Without a reachability backend (none installed, or no service to ask) it
// never calls: the shell's own retries still run.
void watch_network(QObject* context, NetworkBackHandler on_back);

// The same for `page`, from the end of its first load on (whether it loaded or failed). Loading
// the reachability backend takes milliseconds (its plug-ins, and a round trip to NetworkManager
// where that runs), which the first load should not wait behind; before a load has ended there
// is nothing for the network's return to retry.
void watch_network_after_first_load(QWebEnginePage* page, NetworkBackHandler on_back);

}  // namespace velmaris::toolkit::qt
