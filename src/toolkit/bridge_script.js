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
//
// This runs in every top-level document, so it is kept to what only the page can do: the shell
// reads every request anyway, and it is the shell that answers a command that is not a string
// or arguments that are not an object (JSON.stringify leaves out what JSON cannot hold, and a
// value it cannot write at all rejects the promise with its error).
(function (key, connect) {
  'use strict';
  // Some engines run document-start scripts in child frames too; the bridge belongs to the
  // top-level document only.
  if (window !== window.top) return;
  var pending = new Map(), next = 1, send;
  function receive(text) {
    var reply, entry;
    try {
      reply = JSON.parse(text);
      entry = pending.get(reply.id);
    } catch (e) {
      return;
    }
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.ok === true) entry[0](reply.value);
    else entry[1](reply.error);
  }
  // defineProperty's defaults: neither writable, enumerable nor configurable.
  Object.defineProperty(window, 'velmaris', {value: Object.freeze({invoke: function (command, args) {
    return new Promise(function (resolve, reject) {
      if (send === undefined) send = connect(receive);
      if (!send) return reject('the page bridge is not available');
      var id = next++, text = JSON.stringify({key: key, id: id, command: command, args: args});
      pending.set(id, [resolve, reject]);
      send(text);
    });
  }})});
})
