"""Ready-made page scripts for the stand-in app (`StandInApp.next_page` / `every_page`).

Each function returns JavaScript text that runs in a page once its document is parsed.
Results come back through `velmarisTest.report(kind, value)`; a test waits for them with
`StandInApp.wait_for_report(kind, timeout)`. Add new scenarios here as small functions.
"""

import json


def _js(value):
    return json.dumps(value)


def report_user_agent():
    """Reports navigator.userAgent as kind "user-agent"."""
    return "velmarisTest.report('user-agent', navigator.userAgent);"


def navigate(address):
    """The page sends its top-level document to `address`, as a link click would."""
    return f"location.href = {_js(address)};"


def open_window(address):
    """Asks for a new window; reports what window.open returned (null: nothing opened)."""
    return (
        f"const opened = window.open({_js(address)});"
        "velmarisTest.report('window-open', opened === null ? null : 'window');"
    )


def download(name, size=16):
    """Starts a download of an attachment named `name` from the stand-in app."""
    query = f"name={name}&size={size}"
    return f"location.href = {_js('/__download?' + query)};"


def invoke(command, args=None):
    """Calls the page bridge; reports {ok: result} or {error: text} as kind "invoke"."""
    return (
        "Promise.resolve().then(() => window.velmaris.invoke("
        f"{_js(command)}, {_js(args or {})}))"
        ".then(r => velmarisTest.report('invoke', {ok: r}),"
        "      e => velmarisTest.report('invoke', {error: String(e && e.message || e)}));"
    )


def store_and_report():
    """Reports what this origin has kept (local storage and cookies) as kind "storage",
    then stores a value of each kind for the next run."""
    return (
        "velmarisTest.report('storage', {local: localStorage.getItem('velmaris-e2e'),"
        " cookie: document.cookie}).then(() => {"
        "  localStorage.setItem('velmaris-e2e', 'kept');"
        "  document.cookie = 'velmaris_e2e=kept; max-age=3600; path=/';"
        "  velmarisTest.report('stored', true);"
        "});"
    )


def click_link_when_app_goes(address, interval_ms=200):
    """Asks the app for a sign of life every `interval_ms`; the first time it gets no answer
    (the app has gone away), clicks a plain link to `address`, as a user would."""
    return (
        "const velmarisPoll = () => fetch('/__ping', {cache: 'no-store'}).then("
        f"  () => setTimeout(velmarisPoll, {int(interval_ms)}),"
        "  () => {"
        "    const link = document.createElement('a');"
        f"    link.href = {_js(address)};"
        "    link.textContent = 'next';"
        "    document.body.appendChild(link);"
        "    link.click();"
        "  });"
        "velmarisPoll();"
    )


def set_cookie(name, value):
    """Sets a session cookie (no expiry) for the whole origin."""
    return f"document.cookie = {_js(f'{name}={value}; path=/')};"
