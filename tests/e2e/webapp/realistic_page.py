"""A page that costs what a real single-page application costs to start: an HTML shell, a
stylesheet of about 60 rules laid out with a CSS grid, and a script of about 50 KB that renders
a table of cards from the data it carries. Its load handler reports
fetch('/loaded?t=' + performance.now()), the page's own clock at its load event.

The stand-in serves it for every page path when started with page="realistic" (benchmarks);
the assets are separate requests, as a real application's are.
"""
import html
import json
import random

STYLESHEET_PATH = "/assets/app.css"
SCRIPT_PATH = "/assets/app.js"
BEACON_PATH = "/loaded"

# The same data every time: figures from different runs load the same page.
_SEED = 20261217
_ROWS = 240

HTML = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Velmaris: {path}</title>
<link rel="stylesheet" href="{stylesheet}">
<script defer src="{script}"></script>
</head>
<body>
<div class="layout">
  <header class="top"><span class="brand">Velmaris</span>
    <nav class="tabs"><a class="tab active" href="#">Overview</a><a class="tab" href="#">Projects</a>
    <a class="tab" href="#">Reports</a><a class="tab" href="#">Settings</a></nav>
    <input class="search" type="search" placeholder="Search"></header>
  <aside class="side"><ul class="menu" id="menu"></ul></aside>
  <main class="content">
    <section class="summary" id="summary"></section>
    <section class="toolbar"><label>Sort <select id="sort"><option>name</option>
      <option>value</option><option>updated</option></select></label>
      <span class="count" id="count"></span></section>
    <section class="cards" id="cards"></section>
  </main>
  <footer class="bottom">Velmaris stand-in application</footer>
</div>
<script>
window.addEventListener('load', function () {{
  fetch('{beacon}?t=' + performance.now());
}});
</script>
</body>
</html>
"""

# About 60 rules; the page's layout is a CSS grid, and so is the table of cards.
STYLESHEET = """
*, *::before, *::after { box-sizing: border-box; }
html { font-size: 15px; }
body { margin: 0; font-family: system-ui, sans-serif; color: #14213d; background: #f4f6fb; }
a { color: inherit; text-decoration: none; }
ul { list-style: none; margin: 0; padding: 0; }
h1, h2, h3, h4 { margin: 0; font-weight: 600; }
.layout { display: grid; min-height: 100vh;
  grid-template-columns: 240px 1fr; grid-template-rows: 56px 1fr 40px;
  grid-template-areas: "top top" "side content" "bottom bottom"; }
.top { grid-area: top; display: flex; align-items: center; gap: 24px; padding: 0 24px;
  background: linear-gradient(90deg, #127a85, #1b3a8c); color: white; }
.brand { font-weight: 700; font-size: 1.2rem; letter-spacing: .02em; }
.tabs { display: flex; gap: 4px; }
.tab { padding: 6px 12px; border-radius: 6px; opacity: .85; }
.tab:hover { background: rgba(255, 255, 255, .15); opacity: 1; }
.tab.active { background: rgba(255, 255, 255, .25); opacity: 1; }
.search { margin-left: auto; width: 260px; padding: 6px 10px; border: 0; border-radius: 6px; }
.search:focus { outline: 2px solid #ffd166; }
.side { grid-area: side; padding: 16px 0; background: white; border-right: 1px solid #dde3ee; }
.menu li { padding: 8px 24px; display: flex; justify-content: space-between; }
.menu li:hover { background: #eef2fa; }
.menu li.selected { background: #e0e8f8; font-weight: 600; }
.menu li span:first-child { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.menu .badge { min-width: 24px; padding: 0 6px; border-radius: 10px; background: #dde3ee;
  text-align: center; font-size: .8rem; }
.content { grid-area: content; padding: 24px; overflow: auto; }
.bottom { grid-area: bottom; display: flex; align-items: center; padding: 0 24px;
  font-size: .8rem; color: #5c677d; border-top: 1px solid #dde3ee; }
.summary { display: grid; grid-template-columns: repeat(4, 1fr); gap: 16px; margin-bottom: 24px; }
.stat { background: white; border-radius: 8px; padding: 16px;
  box-shadow: 0 1px 3px rgba(0, 0, 0, .12); }
.stat .label { font-size: .8rem; color: #5c677d; text-transform: uppercase; }
.stat .figure { font-size: 1.6rem; font-weight: 700; margin-top: 4px; }
.stat .trend { font-size: .8rem; }
.stat .trend.up { color: #1a7f37; }
.stat .trend.down { color: #cf222e; }
.toolbar { display: flex; align-items: center; gap: 16px; margin-bottom: 16px; }
.toolbar select { padding: 4px 8px; border-radius: 4px; border: 1px solid #c5cde0; }
.count { margin-left: auto; color: #5c677d; }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(260px, 1fr)); gap: 16px; }
.card { display: grid; grid-template-columns: 48px 1fr auto; grid-template-rows: auto auto 1fr;
  gap: 4px 12px; background: white; border-radius: 8px; padding: 16px;
  box-shadow: 0 1px 3px rgba(0, 0, 0, .12); transition: box-shadow .2s, transform .2s; }
.card:hover { box-shadow: 0 4px 12px rgba(0, 0, 0, .16); transform: translateY(-1px); }
.card .avatar { grid-row: 1 / 3; width: 48px; height: 48px; border-radius: 50%;
  display: flex; align-items: center; justify-content: center; color: white; font-weight: 700; }
.card .title { font-weight: 600; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.card .owner { grid-column: 2; font-size: .85rem; color: #5c677d; }
.card .status { grid-column: 3; grid-row: 1; font-size: .75rem; padding: 2px 8px;
  border-radius: 10px; align-self: start; }
.status.active { background: #dafbe1; color: #1a7f37; }
.status.paused { background: #fff8c5; color: #9a6700; }
.status.closed { background: #ffebe9; color: #cf222e; }
.card table { grid-column: 1 / 4; width: 100%; border-collapse: collapse; margin-top: 8px;
  font-size: .85rem; }
.card th { text-align: left; font-weight: 500; color: #5c677d; padding: 2px 0; }
.card td { text-align: right; padding: 2px 0; font-variant-numeric: tabular-nums; }
.card tr + tr { border-top: 1px solid #eef2fa; }
.card .bar { grid-column: 1 / 4; height: 6px; border-radius: 3px; background: #eef2fa;
  overflow: hidden; }
.card .bar span { display: block; height: 100%; background: #127a85; }
.card .tags { grid-column: 1 / 4; display: flex; flex-wrap: wrap; gap: 4px; }
.tag { font-size: .7rem; padding: 1px 6px; border-radius: 4px; background: #eef2fa; }
.tag.important { background: #1b3a8c; color: white; }
.tag:hover { filter: brightness(.95); }
.bottom a { margin-left: 16px; text-decoration: underline; }
@media (max-width: 900px) {
  .layout { grid-template-columns: 1fr; grid-template-areas: "top" "content" "bottom"; }
  .side { display: none; }
  .summary { grid-template-columns: repeat(2, 1fr); }
}
@media (prefers-reduced-motion: reduce) { .card { transition: none; } }
"""

_RENDERER = r"""
(function () {
  'use strict';
  var data = window.__velmarisData;
  var colours = ['#127a85', '#1b3a8c', '#6f42c1', '#bf3989', '#9a6700', '#1a7f37'];
  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function money(value) {
    return value.toLocaleString('en-US', {style: 'currency', currency: 'EUR',
                                         maximumFractionDigits: 0});
  }
  function initials(name) {
    return name.split(' ').map(function (part) { return part.charAt(0); }).join('').slice(0, 2);
  }
  function total(row) {
    return row.months.reduce(function (sum, value) { return sum + value; }, 0);
  }
  function renderMenu(rows) {
    var groups = {};
    rows.forEach(function (row) { groups[row.team] = (groups[row.team] || 0) + 1; });
    var menu = document.getElementById('menu');
    Object.keys(groups).sort().forEach(function (team, index) {
      var item = element('li', index === 0 ? 'selected' : '');
      item.appendChild(element('span', '', team));
      item.appendChild(element('span', 'badge', String(groups[team])));
      menu.appendChild(item);
    });
  }
  function renderSummary(rows) {
    var sum = rows.reduce(function (acc, row) { return acc + total(row); }, 0);
    var active = rows.filter(function (row) { return row.status === 'active'; }).length;
    var stats = [['Projects', String(rows.length), 'up', '+4%'],
                 ['Active', String(active), 'up', '+2%'],
                 ['Volume', money(sum), 'down', '-1%'],
                 ['Average', money(sum / rows.length), 'up', '+3%']];
    var summary = document.getElementById('summary');
    stats.forEach(function (stat) {
      var box = element('div', 'stat');
      box.appendChild(element('div', 'label', stat[0]));
      box.appendChild(element('div', 'figure', stat[1]));
      box.appendChild(element('div', 'trend ' + stat[2], stat[3]));
      summary.appendChild(box);
    });
  }
  function card(row, index) {
    var box = element('article', 'card');
    var avatar = element('div', 'avatar', initials(row.owner));
    avatar.style.background = colours[index % colours.length];
    box.appendChild(avatar);
    box.appendChild(element('div', 'title', row.name));
    box.appendChild(element('div', 'status ' + row.status, row.status));
    box.appendChild(element('div', 'owner', row.owner + ' · ' + row.team));
    var table = element('table');
    [['Budget', money(row.budget)], ['Spent', money(total(row))],
     ['Updated', new Date(row.updated).toISOString().slice(0, 10)]].forEach(function (pair) {
      var line = element('tr');
      line.appendChild(element('th', '', pair[0]));
      line.appendChild(element('td', '', pair[1]));
      table.appendChild(line);
    });
    box.appendChild(table);
    var bar = element('div', 'bar');
    var fill = element('span');
    fill.style.width = Math.min(100, Math.round(100 * total(row) / row.budget)) + '%';
    bar.appendChild(fill);
    box.appendChild(bar);
    var tags = element('div', 'tags');
    row.tags.forEach(function (tag) {
      tags.appendChild(element('span', tag === 'priority' ? 'tag important' : 'tag', tag));
    });
    box.appendChild(tags);
    return box;
  }
  function renderCards(rows, key) {
    var sorted = rows.slice().sort(function (a, b) {
      if (key === 'value') return total(b) - total(a);
      if (key === 'updated') return b.updated - a.updated;
      return a.name.localeCompare(b.name);
    });
    var cards = document.getElementById('cards');
    var fragment = document.createDocumentFragment();
    sorted.forEach(function (row, index) { fragment.appendChild(card(row, index)); });
    cards.replaceChildren(fragment);
    document.getElementById('count').textContent = sorted.length + ' projects';
  }
  renderMenu(data);
  renderSummary(data);
  renderCards(data, 'name');
  document.getElementById('sort').addEventListener('change', function (event) {
    renderCards(data, event.target.value);
  });
})();
"""


def _data():
    rng = random.Random(_SEED)
    words = ["Atlas", "Beacon", "Cobalt", "Delta", "Ember", "Fjord", "Granite", "Harbor",
             "Indigo", "Juniper", "Kestrel", "Lumen", "Meridian", "Nimbus", "Onyx", "Pioneer",
             "Quartz", "Radiant", "Summit", "Tundra", "Umber", "Vertex", "Willow", "Zephyr"]
    people = ["Ana Berg", "Ben Ortiz", "Chloe Dubois", "Dev Patel", "Eva Lind", "Femi Ade",
              "Greta Holm", "Hugo Marin", "Iris Tan", "Jonas Weber", "Kira Sato", "Luca Rossi"]
    teams = ["Design", "Finance", "Growth", "Operations", "Platform", "Research", "Sales"]
    tags = ["priority", "q1", "q2", "q3", "q4", "external", "internal", "audit", "launch"]
    rows = []
    for index in range(_ROWS):
        rows.append({
            "id": index + 1,
            "name": f"{rng.choice(words)} {rng.choice(words)} {index + 1}",
            "owner": rng.choice(people),
            "team": rng.choice(teams),
            "status": rng.choice(["active", "active", "paused", "closed"]),
            "budget": rng.randrange(20_000, 400_000, 500),
            "months": [rng.randrange(0, 30_000, 10) for _ in range(6)],
            "updated": 1_700_000_000_000 + rng.randrange(0, 30_000_000_000, 1000),
            "tags": rng.sample(tags, rng.randint(1, 3)),
        })
    return rows


SCRIPT = ("window.__velmarisData = " + json.dumps(_data(), separators=(",", ":")) + ";\n"
          + _RENDERER)


def page_html(path):
    return HTML.format(path=html.escape(path), stylesheet=STYLESHEET_PATH, script=SCRIPT_PATH,
                       beacon=BEACON_PATH)
