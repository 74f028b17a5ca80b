(function () {
  var d = document, all = d.querySelectorAll('details');
  function openAll(open) { for (var i = 0; i < all.length; i++) all[i].open = open; }
  d.getElementById('expand').addEventListener('click', function () { openAll(true); });
  d.getElementById('collapse').addEventListener('click', function () { openAll(false); });
  window.addEventListener('beforeprint', function () { openAll(true); });
  var box = d.getElementById('filter'), none = d.getElementById('nomatch');
  box.addEventListener('input', function () {
    var q = box.value.trim().toLowerCase(), shown = 0;
    d.querySelectorAll('details[id]').forEach(function (e) {
      e.hidden = q !== '' && e.textContent.toLowerCase().indexOf(q) < 0;
      if (!e.hidden) shown++;
    });
    d.querySelectorAll('details.vendor, details.bus').forEach(function (g) {
      g.hidden = g.querySelector('details[id]:not([hidden])') === null;
      if (q !== '') g.open = true;
    });
    none.hidden = shown > 0;
  });
  d.getElementById('controls').hidden = false;
})();
