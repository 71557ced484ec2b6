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


def bridge_limits(max_bytes, max_depth, deep_levels=100_000, large_bytes=2 * 1024 * 1024):
    """Sends the bridge requests at its limits, all for get_current, and reports, as kind
    "limits", {ok: value} or {error: text} (null: no answer within 20 s) for each:
    "deep": arguments `deep_levels` deep, written by hand and sent on the page's transport as any
    script in the page can (not every engine's JSON.stringify goes that deep); "after_deep": an
    ordinary request after it and after a channel message nested as deep; "large": an argument of
    `large_bytes` characters through velmaris.invoke; "inside": a request of exactly
    `max_bytes` bytes whose deepest point is `max_depth` levels down, the request object being
    the first."""
    script = r"""
(async () => {
  const settle = p => p.then(v => ({ok: v}), e => ({error: String(e)}));
  const invoke = (args) => settle(window.velmaris.invoke('plugin:deep-link|get_current', args));
  const result = {first: await invoke({})};
  const sent = window.velmarisSniff.sent.find(t => t.includes('get_current'));
  const key = JSON.parse(JSON.parse(sent).args[0]).key;
  const request = (id, args) => '{"key":' + JSON.stringify(key) + ',"id":' + id +
      ',"command":"plugin:deep-link|get_current","args":' + args + '}';
  // The request text a page's own script could write, sent on the channel with an outer id of
  // its own; the answer is picked out of what the channel delivers.
  const sendRaw = async (id, args) => {
    const outer = JSON.parse(sent);
    outer.args[0] = request(id, args);
    outer.id = id + 1;
    qt.webChannelTransport.send(JSON.stringify(outer));
    for (let waited = 0; waited < 20000; waited += 100) {
      for (const t of window.velmarisSniff.received) {
        const message = JSON.parse(t);
        if (message.type !== 1) continue;
        const reply = JSON.parse(message.args[0]);
        if (reply.id === id) return reply.ok ? {ok: reply.value} : {error: reply.error};
      }
      await new Promise(r => setTimeout(r, 100));
    }
    return null;
  };
  const nested = (levels, inner) => '{"a":'.repeat(levels - 1) + inner + '}'.repeat(levels - 1);
  result.deep = await sendRaw(900001, nested(DEEP_LEVELS, '{}'));
  // The channel's own message nested as deep: the channel reads it before the bridge could.
  qt.webChannelTransport.send('['.repeat(DEEP_LEVELS) + ']'.repeat(DEEP_LEVELS));
  result.after_deep = await invoke({});
  result.large = await invoke({p: 'x'.repeat(LARGE_BYTES)});
  // The arguments one level less deep than the request, padded to the last byte.
  const inside = (pad) => nested(MAX_DEPTH - 1, '{"p":"' + pad + '"}');
  const pad = 'x'.repeat(MAX_BYTES - request(900002, inside('')).length);
  result.inside_bytes = request(900002, inside(pad)).length;
  result.inside = await sendRaw(900002, inside(pad));
  velmarisTest.report('limits', result);
})();
"""
    for name, value in (("DEEP_LEVELS", deep_levels), ("LARGE_BYTES", large_bytes),
                        ("MAX_DEPTH", max_depth), ("MAX_BYTES", max_bytes)):
        script = script.replace(name, str(int(value)))
    return SNIFF_TRANSPORT + script


def get_current():
    """Reports the current links as kind "get_current": {ok: value} or {error: text}."""
    return (
        "window.velmaris.invoke('plugin:deep-link|get_current', {})"
        ".then(v => velmarisTest.report('get_current', {ok: v}),"
        "      e => velmarisTest.report('get_current', {error: String(e)}));"
    )


def try_to_leave(link, script, form, others=(), then=""):
    """Tries to leave the page for `link` by a link click, for `script` by a script navigation,
    for `form` by a form post, then for each of `others` by a script navigation, pausing
    between the attempts; then reports the page's address as kind "stayed", and once the
    report is in runs `then`. (When one of the attempts does leave, no report comes.)"""
    steps = [
        "const a = document.createElement('a');"
        f"a.href = {_js(link)}; a.textContent = 'away'; document.body.appendChild(a); a.click();",
        f"location.href = {_js(script)};",
        "const f = document.createElement('form'); f.method = 'post';"
        f"f.action = {_js(form)};"
        "const i = document.createElement('input'); i.name = 'q'; i.value = '1';"
        "f.appendChild(i); document.body.appendChild(f); f.submit();",
        *[f"location.href = {_js(address)};" for address in others],
    ]
    body = "await pause();".join("{" + step + "}" for step in steps)
    return (
        "(async () => {"
        "  const pause = () => new Promise(r => setTimeout(r, 1500));"
        f"  {body} await pause();"
        "  await velmarisTest.report('stayed', location.href);"
        f"  {then}"
        "})();"
    )


def ways_out(own, other):
    """The ways out of a page of `own` (an origin) that the navigation policy hands to the
    user's browser, shared by the Linux and the Windows checks: ((link, script, form,
    sign-in path), what reaches the browser for each), for `try_to_leave(*ways[:3], [ways[3]])`.
    `other` is another origin the same stand-in app serves, so that it logs anything that got
    through."""
    link = f"{other}/elsewhere/link?x=1#part"
    script = f"{other}/elsewhere/script?y=%2F2"
    form = f"{other}/elsewhere/form?z=3"
    sign_in = "/api/auth/google?next=%2Fdashboard"
    return (link, script, form, sign_in), [link, script, form, f"{own}{sign_in}&desktop=1"]


def report_location(kind="location"):
    """Reports the page's address as kind `kind`."""
    return f"velmarisTest.report({_js(kind)}, location.href);"


def open_windows(addresses):
    """Calls window.open for each address; reports the list of what it returned (null:
    nothing opened) as kind "window-open"."""
    return (
        f"const opened = {_js(list(addresses))}.map(a => window.open(a));"
        "velmarisTest.report('window-open', opened.map(w => w === null ? null : 'window'));"
    )


def downloads(*queries, spacing_ms=1500):
    """Starts one download per query string of /__download, `spacing_ms` apart (see
    download_addresses)."""
    return download_addresses(*("/__download?" + q for q in queries), spacing_ms=spacing_ms)


def download_addresses(*addresses, spacing_ms=1500):
    """Starts one download per address, `spacing_ms` apart, from a page that stays where it
    is: each a click on a link with the download attribute, so that no download is a
    navigation that the next one could cancel before it has started."""
    starts = "".join(
        "setTimeout(() => {"
        "  const a = document.createElement('a');"
        f"  a.href = {_js(address)}; a.download = '';"
        "  document.body.appendChild(a); a.click(); a.remove();"
        f"}}, {i * spacing_ms});"
        for i, address in enumerate(addresses))
    return starts


def link_cases(other_base):
    """A panel of links for the link-click script, one per case, and a recorder: the page's own
    click listener on window (registered after the shell's script) reports, for every click
    and middle click, which case it hit, whether its default was already prevented, and the
    open_url requests the page's bridge has sent so far. The recorder then prevents the default
    itself, except for the "plain" and "mail" cases, so that clicks the shell's script leaves
    alone do not start downloads or new windows. Reports the click positions (window
    coordinates) as kind "rects" once the panel is in place."""
    cases = {
        "blank": ("/elsewhere/blank", "_blank"),
        "ctrl": ("/elsewhere/ctrl", ""),
        "shift": ("/elsewhere/shift", ""),
        "alt": ("/elsewhere/alt", "_blank"),
        "meta": ("/elsewhere/meta", "_blank"),
        "middle": ("/elsewhere/middle", "_blank"),
        "prevented": ("/elsewhere/prevented", "_blank"),
        "image": ("/elsewhere/image", "_blank"),
        "shadow": ("/elsewhere/shadow", "_blank"),
        "ftp": ("ftp://127.0.0.1/file", "_blank"),
        "mail": ("mailto:support@velmaris.com?subject=Hi", ""),
        "plain": ("/plain-target", ""),
    }
    links = {
        name: (href if not href.startswith("/elsewhere") else other_base + href, target)
        for name, (href, target) in cases.items()
    }
    return SNIFF_TRANSPORT + (
        "(() => {"
        f"  const links = {_js(links)};"
        "  const panel = document.createElement('div');"
        "  panel.style.cssText = 'position:fixed;top:0;left:0;width:100%;height:100%;"
        "background:white;z-index:1000;font:16px sans-serif';"
        "  document.body.appendChild(panel);"
        "  let top = 10;"
        "  for (const [name, [href, target]] of Object.entries(links)) {"
        "    const a = document.createElement('a');"
        "    a.id = name; a.href = href; if (target) a.target = target;"
        "    a.style.cssText = `position:absolute;left:20px;top:${top}px;display:block;"
        "width:300px;height:30px`;"
        "    top += 40;"
        "    if (name === 'image') {"
        "      const img = document.createElement('img'); img.id = 'image-inner';"
        "      img.width = 30; img.height = 30;"
        "      img.src = 'data:image/svg+xml,' + encodeURIComponent("
        "          '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"30\">"
        "<rect width=\"30\" height=\"30\" fill=\"teal\"/></svg>');"
        "      a.appendChild(img);"
        "    } else if (name === 'shadow') {"
        "      const host = document.createElement('span');"
        "      const root = host.attachShadow({mode: 'open'});"
        "      root.innerHTML = '<b id=\"shadow-inner\" style=\"display:inline-block;"
        "width:200px;height:30px\">inside a shadow root</b>';"
        "      a.appendChild(host);"
        "    } else {"
        "      a.textContent = name;"
        "    }"
        "    if (name === 'prevented') a.addEventListener('click', e => e.preventDefault());"
        "    panel.appendChild(a);"
        "  }"
        "  const frame = document.createElement('iframe');"
        "  frame.style.cssText = `position:absolute;left:20px;top:${top}px;width:320px;"
        "height:40px;border:0`;"
        f"  frame.srcdoc = '<a id=\"framed\" target=\"_blank\" style=\"display:block;height:30px\" "
        f"href=\"{other_base}/elsewhere/framed\">framed</a>';"
        "  panel.appendChild(frame);"
        "  const record = (event) => {"
        "    const link = event.composedPath().find(n => n.nodeName === 'A');"
        "    const name = link ? link.id : (event.target.id || event.target.nodeName);"
        "    const opened = window.velmarisSniff.sent"
        "        .map(t => JSON.parse(JSON.parse(t).args?.[0] ?? 'null'))"
        "        .filter(r => r && r.command === 'plugin:opener|open_url')"
        "        .map(r => r.args.url);"
        "    velmarisTest.report('click', {name: name, type: event.type,"
        "        prevented: event.defaultPrevented, opened: opened});"
        "    if (name !== 'plain' && name !== 'mail') event.preventDefault();"
        "  };"
        "  window.addEventListener('click', record);"
        "  window.addEventListener('auxclick', record);"
        "  const centre = (el, dx = 0, dy = 0) => {"
        "    const r = el.getBoundingClientRect();"
        "    return [Math.round(r.left + dx + Math.min(r.width, 60) / 2),"
        "            Math.round(r.top + dy + r.height / 2)];"
        "  };"
        "  frame.addEventListener('load', () => {"
        "    const rects = {};"
        "    for (const name of Object.keys(links)) rects[name] = centre(document.getElementById(name));"
        "    rects.image = centre(document.getElementById('image-inner'));"
        "    rects.shadow = centre(document.querySelector('#shadow span').shadowRoot"
        "        .getElementById('shadow-inner'));"
        "    const box = frame.getBoundingClientRect();"
        "    rects.framed = centre(frame.contentDocument.getElementById('framed'), box.left, box.top);"
        "    velmarisTest.report('rects', rects);"
        "  });"
        "})();"
    )


def bridge_flood(count, rounds):
    """Sends `count` requests that the permissions refuse, waits for every answer, reports
    kind "flood" with the round and how many came back with exactly the refusal text, then
    waits for "next" before the next round (the test measures memory in between)."""
    return (
        "(async () => {"
        "  const expected = 'Command plugin:opener|open_url not allowed by ACL';"
        f"  for (let round = 0; round < {rounds}; ++round) {{"
        "    const answers = await Promise.all(Array.from({length: "
        f"{count}}}, (_, i) =>"
        "      window.velmaris.invoke('plugin:opener|open_url', {url: 'https://example.com/' + i})"
        "        .then(() => 'granted', e => String(e))));"
        "    const refused = answers.filter(a => a === expected).length;"
        "    velmarisTest.report('flood', {round, refused, total: answers.length});"
        "    await new Promise(r => setTimeout(r, 1500));"
        "  }"
        "})();"
    )
