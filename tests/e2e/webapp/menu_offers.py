"""What the shell's context menu offers for a link and for a plain spot of a page, held the same
for both backends: the Linux program's menu, read by its labels through the accessibility bus
(tests/e2e/test_window_offers.py), and on Windows the entries the host leaves in the engine's
ContextMenuRequested, by WebView2's names (tests/windows/standin_engine_pages_test.py). The
table these follow is src/window/window_offers.cpp."""

# One link filling the top of the page; reports where it is once it is in place. Below it, at
# PLAIN_SPOT, nothing but the page.
LINK_PAGE = r"""
(() => {
  const a = document.createElement('a');
  a.id = 'link'; a.href = '/elsewhere'; a.textContent = 'a link';
  a.style.cssText = 'position:fixed;top:0;left:0;width:400px;height:80px;display:block;' +
                    'background:white;z-index:1000;font:24px sans-serif';
  document.body.appendChild(a);
  const r = a.getBoundingClientRect();
  velmarisTest.report('link', {x: Math.round(r.left + 40), y: Math.round(r.top + 40)});
})();
"""
PLAIN_SPOT = {"x": 600, "y": 500}

# Each entry the checks name: Qt's English label, WebView2's name for it.
ENTRIES = {
    "copy_link": ("Copy link address", "copyLinkLocation"),
    "reload": ("Reload", "reload"),
    "back": ("Back", "back"),
    "forward": ("Forward", "forward"),
    "save_page": ("Save page", "saveAs"),
}

# (target, entries offered whatever the build, entries offered in a development build only)
OFFERED = [
    ("link", ["copy_link", "reload"], ["save_page"]),
    ("plain", ["back", "forward", "reload"], ["save_page"]),
]

# Never offered: what opens another window or tab, a page's source, the inspector. By the
# words of Qt's labels, and by the names of the entries Qt's menu holds as the engine names
# them (tests/windows/standin/engine/context_menu.cpp).
NEVER_WORDS = ["new window", "new tab", "source", "inspect"]
NEVER_NAMES = ["openLinkInNewWindow", "openLinkInNewTab", "openLinkInNewBackgroundTab",
               "viewPageSource", "inspectElement", "saveLinkAs"]


def check_labels(test, target, build, labels):
    """The Linux program's menu on `target`, by its labels."""
    check(test, target, build, labels, lambda entry: ENTRIES[entry][0],
          lambda label: any(word in label.lower() for word in NEVER_WORDS))


def check_names(test, target, build, names):
    """The entries the Windows program's host left on `target`, by WebView2's names."""
    check(test, target, build, names, lambda entry: ENTRIES[entry][1],
          lambda name: name in NEVER_NAMES)


def check(test, target, build, shown, name_of, never):
    always, development = next((a, d) for t, a, d in OFFERED if t == target)
    for entry in always:
        test.assertIn(name_of(entry), shown, (target, build))
    for entry in development:
        test.assertEqual(name_of(entry) in shown, build == "development", (target, build, shown))
    test.assertFalse([item for item in shown if isinstance(item, str) and never(item)],
                     (target, build, shown))
