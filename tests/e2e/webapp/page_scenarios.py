"""Page scripts for the page-integration tests: the page bridge, the link-click script and the
navigation policy. Same conventions as scenarios.py: each function returns JavaScript text
that runs in a page once its document is parsed and reports through velmarisTest.report."""

import json


def _js(value):
    return json.dumps(value)


# Wraps the Qt WebChannel transport of the page, so a test sees every message the page's
# bridge sends and receives. Only the test page does this; the bridge itself never looks.
SNIFF_TRANSPORT = r"""
window.velmarisSniff = (() => {
  const sniff = {sent: [], received: []};
  const transport = window.qt && qt.webChannelTransport;
  if (!transport) return sniff;
  const send = transport.send;
  transport.send = function (text) { sniff.sent.push(String(text)); return send.call(this, text); };
  const onmessage = transport.onmessage;
  transport.onmessage = function (message) {
    const data = message && message.data;
    sniff.received.push(typeof data === 'string' ? data : JSON.stringify(data));
    return onmessage.apply(this, arguments);
  };
  sniff.available = true;
  return sniff;
})();
"""


def bridge_checks(open_url="https://example.com/"):
    """Asks the bridge for the current links and to open an address, then replays the
    get_current request once with a wrong key and once with the right one (new ids), and
    reports, as kind "bridge", what came back for each."""
    return SNIFF_TRANSPORT + (
        "(async () => {"
        "  const settle = p => p.then(v => ({ok: v}), e => ({error: String(e)}));"
        "  const result = {transport: !!window.velmarisSniff.available};"
        "  result.get_current = await settle("
        "      window.velmaris.invoke('plugin:deep-link|get_current', {}));"
        "  result.open_url = await settle("
        f"      window.velmaris.invoke('plugin:opener|open_url', {{url: {_js(open_url)}}}));"
        "  const sent = window.velmarisSniff.sent.find(t => t.includes('get_current'));"
        # The outer message keeps an id of its own: the channel answers only calls that have
        # one. Nothing in the page waits for that answer.
        "  const replay = (key, id) => {"
        "    const outer = JSON.parse(sent);"
        "    const inner = JSON.parse(outer.args[0]);"
        "    if (key !== null) inner.key = key;"
        "    inner.id = id;"
        "    outer.args[0] = JSON.stringify(inner);"
        "    outer.id = id + 1;"
        "    qt.webChannelTransport.send(JSON.stringify(outer));"
        "  };"
        "  if (sent) {"
        "    replay('f'.repeat(64), 424242);"
        "    replay(null, 515151);"
        "    await new Promise(r => setTimeout(r, 2000));"
        # A reply is a "reply" signal (type 1) whose text carries the request's id.
        "    const answered = id => window.velmarisSniff.received.some(t => {"
        "      const message = JSON.parse(t);"
        "      return message.type === 1 && JSON.parse(message.args[0]).id === id;"
        "    });"
        "    result.wrong_key_answered = answered(424242);"
        "    result.right_key_answered = answered(515151);"
        "  }"
        "  velmarisTest.report('bridge', result);"
        "})();"
    )


def get_current():
    """Reports the current links as kind "get_current": {ok: value} or {error: text}."""
    return (
        "window.velmaris.invoke('plugin:deep-link|get_current', {})"
        ".then(v => velmarisTest.report('get_current', {ok: v}),"
        "      e => velmarisTest.report('get_current', {error: String(e)}));"
    )
