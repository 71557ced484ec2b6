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

// The same for `page`, from the end of its first failed load on. Only a failed load has
// anything for the network's return to retry, and most runs never fail one; the reachability
// backend costs milliseconds to load (its plug-ins, and a round trip to NetworkManager where
// that runs) and megabytes to keep (GLib's monitor: GIO, its threads and its heap, some 4 MiB).
void watch_network_after_a_failed_load(QWebEnginePage* page, NetworkBackHandler on_back);

}  // namespace velmaris::toolkit::qt
