// The system's word that the network is reachable again, through QNetworkInformation.
#pragma once

#include <QObject>

#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

// Calls `on_back` each time the system's reachability returns to online, for as long as
// `context` exists. Without a reachability backend (none installed, or no service to ask) it
// never calls: the shell's own retries still run.
void watch_network(QObject* context, NetworkBackHandler on_back);

}  // namespace velmaris::toolkit::qt
