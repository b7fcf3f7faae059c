// The search page: lunr's index of every page, built in the browser from
// search-index.js (no server, no network), and the pages that match the
// words of ?q=..., best first, each with the passage where a word stands.
(function () {
  var query = new URLSearchParams(window.location.search).get('q') || '';
  var box = document.getElementById('search-query');
  var list = document.getElementById('search-results');
  box.value = query;
  if (!query.trim()) {
    return;
  }
  var index = lunr(function () {
    this.ref('href');
    this.field('title', {boost: 10});
    this.field('body');
    SEARCH_PAGES.forEach(function (page) { this.add(page); }, this);
  });
  var pages = {};
  SEARCH_PAGES.forEach(function (page) { pages[page.href] = page; });
  var hits;
  try {
    hits = index.search(query);
  } catch (error) {
    // Text that lunr would read as its query syntax (a colon, a tilde): its words alone.
    hits = index.search(query.replace(/[^\w\s]/g, ' '));
  }
  var words = query.toLowerCase().split(/\W+/).filter(function (w) { return w.length > 1; });
  function passage(body) {
    var lower = body.toLowerCase();
    for (var k = 0; k < words.length; k++) {
      var at = lower.indexOf(words[k]);
      if (at >= 0) {
        var start = at > 80 ? body.lastIndexOf(' ', at - 80) + 1 : 0;
        return (start > 0 ? '\u2026' : '') + body.substr(start, 200) + '\u2026';
      }
    }
    return body.substr(0, 200) + '\u2026';
  }
  var heading = document.getElementById('search-count');
  heading.textContent = hits.length + (hits.length === 1 ? ' page' : ' pages') + ' for \u201c' + query + '\u201d';
  hits.forEach(function (hit) {
    var page = pages[hit.ref];
    var item = document.createElement('li');
    var link = document.createElement('a');
    link.href = page.href;
    link.textContent = page.title;
    var text = document.createElement('p');
    text.textContent = passage(page.body);
    item.appendChild(link);
    item.appendChild(text);
    list.appendChild(item);
  });
})();
