// The page bridge in a top-level document: `window.velmaris.invoke(command, args)` sends one
// request, stamped with the per-run key, and returns a promise of the shell's answer. The
// promise is rejected with the shell's error text. A request the shell drops (wrong key,
// malformed) is never answered and its promise stays pending.
//
// Called as (function (key, connect) {...})(key, connect): `connect(receive)` is the backend's
// transport. It arranges for `receive(text)` to be called with every reply text and returns a
// function that sends one request text, or null when the transport is missing. It is called on
// the first `invoke`, not before: most documents never use the bridge, and a document that does
// pays for the transport when it first needs it.
(function (key, connect) {
  'use strict';
  // Some engines run document-start scripts in child frames too; the bridge belongs to the
  // top-level document only.
  if (window !== window.top) return;

  var pending = new Map();
  var nextId = 1;
  var send;

  function receive(text) {
    var reply;
    try {
      reply = JSON.parse(text);
    } catch (e) {
      return;
    }
    if (reply === null || typeof reply !== 'object') return;
    var entry = pending.get(reply.id);
    if (entry === undefined) return;
    pending.delete(reply.id);
    if (reply.ok === true) {
      entry.resolve(reply.value);
    } else {
      entry.reject(reply.error);
    }
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      if (send === undefined) send = connect(receive);
      if (send === null) {
        reject('the page bridge is not available');
        return;
      }
      if (typeof command !== 'string') {
        reject('the command must be a string');
        return;
      }
      if (args === undefined) args = {};
      if (args === null || typeof args !== 'object' || Array.isArray(args)) {
        reject('the arguments must be an object');
        return;
      }
      var id = nextId++;
      var text;
      try {
        text = JSON.stringify({key: key, id: id, command: command, args: args});
      } catch (e) {
        reject(String(e));
        return;
      }
      pending.set(id, {resolve: resolve, reject: reject});
      send(text);
    });
  }

  Object.defineProperty(window, 'velmaris', {
    value: Object.freeze({invoke: invoke}),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})
