"""Page scripts for the page-integration tests: the page bridge, the link-click script and the
navigation policy. Same conventions as scenarios.py: each function returns JavaScript text
that runs in a page once its document is parsed and reports through velmarisTest.report."""

import json


def _js(value):
    return json.dumps(value)


# Wraps the page bridge's transport, so a test sees every request the page's bridge sends and
# every reply it receives, and can send request texts of its own on it as any script in the
# page could. Only the test page does this; the bridge itself never looks. The transport is
# the backend's: Qt WebChannel's (a request is the argument of a call of the bridge object, a
# reply the argument of its "reply" signal) or WebView2's window.chrome.webview (a request is a
# posted string, a reply a "message" event whose data is a string).
SNIFF_TRANSPORT = r"""
window.velmarisSniff = (() => {
  const sniff = {sent: [], received: [], available: false,
                 requests: () => [], replies: () => [], send: () => {}, sendDeep: () => 0};
  const parsed = (text) => { try { return JSON.parse(text); } catch (e) { return null; } };
  const transport = window.qt && qt.webChannelTransport;
  const webview = window.chrome && window.chrome.webview;
  if (transport) {
    const send = transport.send;
    transport.send = function (text) { sniff.sent.push(String(text)); return send.call(this, text); };
    // The bridge sets the transport's receiver when the page first uses it, which may be after
    // this runs: whatever it sets is kept behind the sniffer's own.
    let onmessage = transport.onmessage;
    const sniffer = function (message) {
      const data = message && message.data;
      sniff.received.push(typeof data === 'string' ? data : JSON.stringify(data));
      if (typeof onmessage === 'function') return onmessage.apply(this, arguments);
    };
    Object.defineProperty(transport, 'onmessage', {
      configurable: true, get: () => sniffer, set: (f) => { onmessage = f; }});
    // Only channel messages that carry a text argument can be requests; the deep one is not
    // parsed at all.
    sniff.requests = () => sniff.sent.filter(t => t.includes('"args"')).map(parsed)
        .filter(m => m && Array.isArray(m.args) && typeof m.args[0] === 'string')
        .map(m => m.args[0]);
    sniff.replies = () => sniff.received.map(parsed)
        .filter(m => m && m.type === 1 && Array.isArray(m.args) && typeof m.args[0] === 'string')
        .map(m => m.args[0]);
    // A call of the bridge object like the page's own first one, with an id of its own: the
    // channel answers only calls that have one. Nothing waits for that answer.
    sniff.send = (text, id) => {
      const outer = JSON.parse(sniff.sent.find(t => t.includes('"args"') &&
                                               parsed(t)?.args?.length === 1));
      outer.args[0] = text;
      outer.id = id + 1;
      transport.send(JSON.stringify(outer));
    };
    // A message of the channel's own, nested as deep: the channel reads it before the bridge
    // could.
    sniff.sendDeep = (levels) => {
      transport.send('['.repeat(levels) + ']'.repeat(levels));
      return levels;
    };
    sniff.available = true;
  } else if (webview) {
    const post = webview.postMessage;
    const wrapper = function (message) {
      if (typeof message === 'string') sniff.sent.push(message);
      return post.apply(this, arguments);
    };
    try { webview.postMessage = wrapper; } catch (e) { /* a read-only transport: not sniffed */ }
    webview.addEventListener('message', (event) => {
      if (typeof event.data === 'string') sniff.received.push(event.data);
    });
    sniff.requests = () => sniff.sent.slice();
    sniff.replies = () => sniff.received.slice();
    sniff.send = (text) => webview.postMessage(text);
    // A message that is no string, nested as deep as the page's engine can write it (the
    // runtime writes a posted value as JSON).
    sniff.sendDeep = (levels) => {
      for (let n = levels; n >= 1; n = Math.floor(n / 2)) {
        let value = [];
        for (let i = 1; i < n; ++i) value = [value];
        try { webview.postMessage(value); return n; } catch (e) { /* too deep to write */ }
      }
      return 0;
    };
    sniff.available = webview.postMessage === wrapper;
  }
  // The reply to request `id`: {ok: value} or {error: text}, or null while there is none.
  sniff.reply = (id) => {
    if (!sniff.available) return null;
    for (const text of sniff.replies()) {
      const reply = parsed(text);
      if (reply && reply.id === id) return reply.ok ? {ok: reply.value} : {error: reply.error};
    }
    return null;
  };
  // The reply to request `id` once it has come, or null after `timeout_ms`.
  sniff.answer = async (id, timeout_ms) => {
    for (let waited = 0; waited < timeout_ms; waited += 100) {
      const reply = sniff.reply(id);
      if (reply !== null) return reply;
      await new Promise(r => setTimeout(r, 100));
    }
    return sniff.reply(id);
  };
  return sniff;
})();
"""


def bridge_checks(open_url="https://example.com/", then=""):
    """Asks the bridge for the current links and to open an address, then with a command
    or arguments of the wrong kind, with none and with arguments that JSON cannot hold
    (reported as "misused"), then replays the
    get_current request once with a wrong key and once with the right one (new ids), and
    reports, as kind "bridge", what came back for each; once the report is in, runs `then`.
    Requests are answered in the order they arrive, so once the second replay is answered, an
    answer to the first would have come."""
    return SNIFF_TRANSPORT + (
        "(async () => {"
        "  const sniff = window.velmarisSniff;"
        "  const settle = p => p.then(v => ({ok: v}), e => ({error: String(e)}));"
        "  const result = {transport: sniff.available};"
        "  result.get_current = await settle("
        "      window.velmaris.invoke('plugin:deep-link|get_current', {}));"
        "  result.open_url = await settle("
        f"      window.velmaris.invoke('plugin:opener|open_url', {{url: {_js(open_url)}}}));"
        "  result.misused = {"
        "    command: await settle(window.velmaris.invoke(3, {})),"
        "    args: await settle(window.velmaris.invoke('plugin:deep-link|get_current', [1])),"
        "    no_args: await settle(window.velmaris.invoke('plugin:deep-link|get_current')),"
        "    cyclic: await settle(window.velmaris.invoke('plugin:deep-link|get_current',"
        "        (() => { const a = {}; a.a = a; return a; })())),"
        "  };"
        "  const sent = sniff.available &&"
        "      sniff.requests().find(t => t.includes('get_current'));"
        "  const replay = (key, id) => {"
        "    const request = JSON.parse(sent);"
        "    if (key !== null) request.key = key;"
        "    request.id = id;"
        "    sniff.send(JSON.stringify(request), id);"
        "  };"
        "  if (sent) {"
        "    replay('f'.repeat(64), 424242);"
        "    replay(null, 515151);"
        "    result.right_key_answered = (await sniff.answer(515151, 20000)) !== null;"
        "    result.wrong_key_answered = sniff.reply(424242) !== null;"
        "  }"
        "  await velmarisTest.report('bridge', result);"
        f"  {then}"
        "})();"
    )


def bridge_limits(max_bytes, max_depth, deep_levels=100_000, large_bytes=2 * 1024 * 1024,
                  then=""):
    """Sends the bridge requests at its limits, all for get_current, and reports, as kind
    "limits", {ok: value} or {error: text} (null: no answer within 20 s) for each; once the
    report is in, runs `then`:
    "deep": arguments `deep_levels` deep, written by hand and sent on the page's transport as any
    script in the page can (not every engine's JSON.stringify goes that deep); "after_deep": an
    ordinary request after it and after a message of the transport's own nested as deep as the
    page can send it ("deep_message_levels": how deep that was); "large": an argument of
    `large_bytes` characters through velmaris.invoke; "inside": a request of exactly
    `max_bytes` bytes whose deepest point is `max_depth` levels down, the request object being
    the first."""
    script = r"""
(async () => {
  const sniff = window.velmarisSniff;
  const settle = p => p.then(v => ({ok: v}), e => ({error: String(e)}));
  const invoke = (args) => settle(window.velmaris.invoke('plugin:deep-link|get_current', args));
  const result = {first: await invoke({})};
  const sent = sniff.requests().find(t => t.includes('get_current'));
  const key = JSON.parse(sent).key;
  const request = (id, args) => '{"key":' + JSON.stringify(key) + ',"id":' + id +
      ',"command":"plugin:deep-link|get_current","args":' + args + '}';
  // The request text a page's own script could write, sent on the transport.
  const sendRaw = (id, args) => {
    sniff.send(request(id, args), id);
    return sniff.answer(id, 20000);
  };
  const nested = (levels, inner) => '{"a":'.repeat(levels - 1) + inner + '}'.repeat(levels - 1);
  result.deep = await sendRaw(900001, nested(DEEP_LEVELS, '{}'));
  result.deep_message_levels = sniff.sendDeep(DEEP_LEVELS);
  result.after_deep = await invoke({});
  result.large = await invoke({p: 'x'.repeat(LARGE_BYTES)});
  // The arguments one level less deep than the request, padded to the last byte.
  const inside = (pad) => nested(MAX_DEPTH - 1, '{"p":"' + pad + '"}');
  const pad = 'x'.repeat(MAX_BYTES - request(900002, inside('')).length);
  result.inside_bytes = request(900002, inside(pad)).length;
  result.inside = await sendRaw(900002, inside(pad));
  await velmarisTest.report('limits', result);
  THEN
})();
"""
    for name, value in (("DEEP_LEVELS", deep_levels), ("LARGE_BYTES", large_bytes),
                        ("MAX_DEPTH", max_depth), ("MAX_BYTES", max_bytes)):
        script = script.replace(name, str(int(value)))
    return SNIFF_TRANSPORT + script.replace("THEN", then)


FRAME_REQUEST_ID = 777001


def foreign_frame(frame_address, then=""):
    """Puts a frame of `frame_address` (a page of another origin, whose script is the next
    page's: frame_probe) into the page. Once it has loaded, the page hands it the run's key,
    the worst a page could do, and waits for the frame to say it has posted its request; then
    asks the bridge itself and reports, as kind "framed", {after: what its own request got,
    frame_answered: whether a reply to the frame's request reached the page}; once the report
    is in, runs `then`."""
    return SNIFF_TRANSPORT + (
        "(async () => {"
        "  const sniff = window.velmarisSniff;"
        "  const settle = p => p.then(v => ({ok: v}), e => ({error: String(e)}));"
        "  const invoke = () => settle("
        "      window.velmaris.invoke('plugin:deep-link|get_current', {}));"
        "  await invoke();"
        "  const sent = sniff.requests().find(t => t.includes('get_current'));"
        "  const key = sent ? JSON.parse(sent).key : null;"
        "  const posted = new Promise(resolve => window.addEventListener('message', event => {"
        "    if (event.data === 'velmaris-frame-posted') resolve();"
        "  }));"
        "  const frame = document.createElement('iframe');"
        f"  frame.src = {_js(frame_address)};"
        "  frame.addEventListener('load', () => frame.contentWindow.postMessage({key: key}, '*'),"
        "                         {once: true});"
        "  document.body.appendChild(frame);"
        "  await posted;"
        "  const after = await invoke();"
        f"  const frame_answered = sniff.reply({FRAME_REQUEST_ID}) !== null;"
        "  await velmarisTest.report('framed', {after: after, frame_answered: frame_answered});"
        f"  {then}"
        "})();"
    )


def frame_probe():
    """In a frame of another origin (foreign_frame): once the page has handed it the run's
    key, posts a get_current request with it on window.chrome.webview where there is one, and
    reports, as kind "frame", what the frame has of the shell; then tells the page."""
    return (
        "window.addEventListener('message', async (event) => {"
        "  const key = event.data && event.data.key;"
        "  const webview = window.chrome && window.chrome.webview;"
        "  if (webview) {"
        f"    webview.postMessage(JSON.stringify({{key: key, id: {FRAME_REQUEST_ID},"
        "        command: 'plugin:deep-link|get_current', args: {}}));"
        "  }"
        "  await velmarisTest.report('frame', {"
        "    top: window === window.top,"
        "    key_known: typeof key === 'string' && key.length > 0,"
        "    velmaris: typeof window.velmaris,"
        "    webview: !!webview,"
        "    qt_transport: !!(window.qt && window.qt.webChannelTransport),"
        "  });"
        "  window.parent.postMessage('velmaris-frame-posted', '*');"
        "}, {once: true});"
    )


def permission_requests(frame_address, then=""):
    """The app origin's own permission requests (notifications, geolocation, camera,
    microphone), reported as kind "app-origin" with what the page sees of each; then a frame of
    `frame_address` (another origin, whose script is the next page's:
    frame_permission_requests) is added to the page, and `then` runs."""
    return (
        "(async () => {"
        "  const settle = p => p.then(v => v, e => (e && e.name) || String(e));"
        "  const r = {before: Notification.permission};"
        "  r.notification = await settle(Notification.requestPermission());"
        "  r.query = (await navigator.permissions.query({name: 'notifications'})).state;"
        "  r.geolocation = await new Promise(done => navigator.geolocation.getCurrentPosition("
        "      () => done('granted'),"
        "      e => done(e.code === e.PERMISSION_DENIED ? 'denied' : 'code ' + e.code),"
        "      {timeout: 30000}));"
        "  r.camera = await settle("
        "      navigator.mediaDevices.getUserMedia({video: true}).then(() => 'granted'));"
        "  r.microphone = await settle("
        "      navigator.mediaDevices.getUserMedia({audio: true}).then(() => 'granted'));"
        "  await velmarisTest.report('app-origin', r);"
        "  const frame = document.createElement('iframe');"
        f"  frame.src = {_js(frame_address)};"
        "  document.body.appendChild(frame);"
        f"  {then}"
        "})();"
    )


def frame_permission_requests():
    """In a frame of another origin (permission_requests): asks to notify, and reports what it
    sees as kind "foreign-frame"."""
    return (
        "(async () => {"
        "  const settle = p => p.then(v => v, e => (e && e.name) || String(e));"
        "  const r = {notification: await settle(Notification.requestPermission())};"
        "  r.query = (await navigator.permissions.query({name: 'notifications'})).state;"
        "  velmarisTest.report('foreign-frame', r);"
        "})();"
    )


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
        "    const opened = window.velmarisSniff.requests().map(t => JSON.parse(t))"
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
