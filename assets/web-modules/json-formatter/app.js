(function () {
  var t = pickTexts({
    zh: { format: '格式化', compact: '压缩', indent: '缩进 ', paste: '粘贴', copy: '复制',
          placeholder: '在此粘贴 JSON…', copied: '已复制到剪贴板', nothing: '没有可复制的内容',
          error: 'JSON 解析错误：第 @l 行，第 @c 列（位置 @p）\n@m', empty: '输入为空' },
    en: { format: 'Format', compact: 'Compact', indent: 'Indent ', paste: 'Paste', copy: 'Copy',
          placeholder: 'Paste JSON here…', copied: 'Copied to clipboard', nothing: 'Nothing to copy',
          error: 'JSON parse error: line @l, column @c (position @p)\n@m', empty: 'Input is empty' }
  });
  applyTexts(t);
  var input = document.getElementById('input');
  var output = document.getElementById('output');
  var error = document.getElementById('error');
  var result = '';

  function escapeHtml(s) {
    return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }
  function highlight(json) {
    return escapeHtml(json).replace(
      /("(\\u[a-fA-F0-9]{4}|\\[^u]|[^\\"])*"(\s*:)?|\b(true|false|null)\b|-?\d+(\.\d*)?([eE][+-]?\d+)?)/g,
      function (m) {
        var cls = 'n';
        if (/^"/.test(m)) cls = /:$/.test(m) ? 'k' : 's';
        else if (/true|false|null/.test(m)) cls = 'b';
        return '<span class="' + cls + '">' + m + '</span>';
      });
  }
  // Where the parser stopped, as line and column counted from 1.
  function position(text, message) {
    var match = /position (\d+)/.exec(message);
    var at = match ? Number(match[1]) : text.length;
    var before = text.slice(0, at).split('\n');
    return { p: at, l: before.length, c: before[before.length - 1].length + 1 };
  }
  function show(indent) {
    var text = input.value;
    error.hidden = true;
    if (!text.trim()) { output.textContent = ''; result = ''; return; }
    try {
      var value = JSON.parse(text);
      result = indent === 0 ? JSON.stringify(value) : JSON.stringify(value, null, indent);
      output.innerHTML = highlight(result);
    } catch (e) {
      var where = position(text, String(e.message));
      error.textContent = t.error.replace('@l', where.l).replace('@c', where.c)
        .replace('@p', where.p).replace('@m', e.message);
      error.hidden = false;
      output.textContent = '';
      result = '';
    }
  }
  function format() { show(Number(document.getElementById('indent').value)); }
  document.getElementById('format').onclick = format;
  document.getElementById('compact').onclick = function () { show(0); };
  document.getElementById('indent').onchange = format;
  input.addEventListener('input', format);
  document.getElementById('copy').onclick = function () {
    if (!result) { host('showToast', t.nothing); return; }
    host('copy', result).then(function (ok) { if (ok) host('showToast', t.copied); });
  };
  document.getElementById('paste').onclick = function () {
    host('paste').then(function (text) {
      if (typeof text === 'string') { input.value = text; format(); }
    });
  };
  // Content pushed by the host (the JSON feature's selected text).
  window.refreshContent = function (text) {
    input.value = typeof text === 'string' ? text : '';
    format();
  };
})();
