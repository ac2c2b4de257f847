(function () {
  var t = pickTexts({
    zh: { left: '原文', right: '对比文本', paste: '粘贴', swap: '交换', clear: '清空',
          leftHint: '在此输入或粘贴原文…', rightHint: '在此输入或粘贴要对比的文本…',
          summary: '新增 @a 行，删除 @d 行', same: '两段内容相同' },
    en: { left: 'Original', right: 'Changed', paste: 'Paste', swap: 'Swap', clear: 'Clear',
          leftHint: 'Type or paste the original text…', rightHint: 'Type or paste the text to compare…',
          summary: '@a lines added, @d lines removed', same: 'The two texts are the same' }
  });
  applyTexts(t);
  var left = document.getElementById('left'), right = document.getElementById('right');
  var diff = document.getElementById('diff'), summary = document.getElementById('summary');

  function lines(text) { return text === '' ? [] : text.replace(/\r\n?/g, '\n').split('\n'); }
  function render() {
    var rows = lineDiff(lines(left.value), lines(right.value));
    var added = 0, removed = 0;
    diff.textContent = '';
    rows.forEach(function (row) {
      var line = document.createElement('div');
      line.className = 'line' + (row.op === '+' ? ' add' : row.op === '-' ? ' del' : '');
      [row.a === undefined ? '' : row.a + 1, row.b === undefined ? '' : row.b + 1, row.op, row.text]
        .forEach(function (value, index) {
          var cell = document.createElement('span');
          cell.className = index < 2 ? 'no' : index === 2 ? 'mark' : 'text';
          cell.textContent = String(value);
          line.appendChild(cell);
        });
      diff.appendChild(line);
      if (row.op === '+') added++;
      if (row.op === '-') removed++;
    });
    summary.textContent = added || removed ? t.summary.replace('@a', added).replace('@d', removed)
      : (left.value || right.value ? t.same : '');
  }
  left.addEventListener('input', render);
  right.addEventListener('input', render);
  function paste(target) {
    host('paste').then(function (text) {
      if (typeof text === 'string') { target.value = text; render(); }
    });
  }
  document.getElementById('pasteLeft').onclick = function () { paste(left); };
  document.getElementById('pasteRight').onclick = function () { paste(right); };
  document.getElementById('swap').onclick = function () {
    var a = left.value; left.value = right.value; right.value = a; render();
  };
  document.getElementById('clear').onclick = function () { left.value = ''; right.value = ''; render(); };
  // The text the page was opened with: in the address, or pushed by the host when too long.
  var query = new URLSearchParams(location.search);
  if (query.has('text')) left.value = query.get('text');
  window.refreshContent = function (text) {
    left.value = typeof text === 'string' ? text : '';
    render();
  };
  render();
})();
