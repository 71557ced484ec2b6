// Link clicks that ask for a new window: instead of a new window, ask the shell to open the
// address with the user's default handler. Runs in every top-level document before the page's
// own scripts and keeps no state.
(function () {
  'use strict';
  // Some engines inject document-start scripts into child frames as well; links inside frames
  // are left to the frame.
  if (window !== window.top) return;

  // Taken now, before any of the page's scripts could replace it.
  var bridge = window.velmaris;
  var handedOn = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;

    // The composed path crosses open shadow roots, so content inside a shadow tree that sits
    // within a link still finds the link.
    var path = event.composedPath();
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
        link = node;
        break;
      }
    }
    if (link === null || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;

    // An href that is not a URL throws here and the click keeps its default course.
    var url = new URL(link.href);
    if (handedOn.indexOf(url.protocol) === -1) return;

    event.preventDefault();
    // Not awaited: a refusal leaves the click cancelled and nothing else happens.
    if (bridge && typeof bridge.invoke === 'function') {
      bridge.invoke('plugin:opener|open_url', {url: url.href});
    }
  }, false);
})();
