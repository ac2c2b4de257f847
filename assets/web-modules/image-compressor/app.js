(function () {
  var t = pickTexts({
    zh: { drop: '将图片拖放到这里（每张不超过 20 MB，每次合计不超过 50 MB），或', choose: '选择图片', format: '格式 ', quality: '质量',
          scale: '尺寸', saveAll: '全部保存为 ZIP', clear: '清空', save: '保存',
          before: '压缩前', after: '压缩后', total: '@n 张图片，共 @b → @a',
          saved: '已保存到 ', failed: '保存失败：', working: '压缩中…' },
    en: { drop: 'Drop images here (up to 20 MB each, 50 MB at a time), or', choose: 'Choose images', format: 'Format ', quality: 'Quality',
          scale: 'Size', saveAll: 'Save all as ZIP', clear: 'Clear', save: 'Save',
          before: 'Before', after: 'After', total: '@n images, @b → @a in total',
          saved: 'Saved to ', failed: 'Saving failed: ', working: 'Compressing…' }
  });
  applyTexts(t);
  var items = [];
  var list = document.getElementById('list');
  var quality = document.getElementById('quality');

  function size(bytes) {
    if (bytes < 1024) return bytes + ' B';
    if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(1) + ' KB';
    return (bytes / 1024 / 1024).toFixed(2) + ' MB';
  }
  function extension(type) { return type === 'image/png' ? '.png' : type === 'image/webp' ? '.webp' : '.jpg'; }
  function outputName(item) { return item.name.replace(/\.[^.]*$/, '') + extension(item.outType); }
  function bytesOf(base64) { var pad = (base64.match(/=+$/) || [''])[0].length; return Math.floor(base64.length * 3 / 4) - pad; }

  function compress(item) {
    return new Promise(function (resolve) {
      var image = new Image();
      image.onload = function () {
        var scale = Number(document.getElementById('scale').value);
        var canvas = document.createElement('canvas');
        canvas.width = Math.max(1, Math.round(image.naturalWidth * scale));
        canvas.height = Math.max(1, Math.round(image.naturalHeight * scale));
        var context = canvas.getContext('2d');
        var type = document.getElementById('format').value;
        if (type === 'image/jpeg') { context.fillStyle = '#fff'; context.fillRect(0, 0, canvas.width, canvas.height); }
        context.drawImage(image, 0, 0, canvas.width, canvas.height);
        var url = canvas.toDataURL(type, Number(quality.value) / 100);
        item.outType = type;
        item.outData = url.slice(url.indexOf(',') + 1);
        item.outSize = bytesOf(item.outData);
        resolve();
      };
      image.onerror = function () { item.outData = null; item.outSize = 0; resolve(); };
      image.src = 'data:' + item.type + ';base64,' + item.data;
    });
  }
  function render() {
    list.textContent = '';
    var before = 0, after = 0;
    items.forEach(function (item, index) {
      before += item.size; after += item.outSize || 0;
      var row = document.createElement('div'); row.className = 'item';
      var img = document.createElement('img');
      img.src = item.outData ? 'data:' + item.outType + ';base64,' + item.outData : '';
      var info = document.createElement('div');
      var name = document.createElement('div'); name.className = 'name'; name.textContent = item.name;
      var sizes = document.createElement('div');
      var ratio = item.size ? Math.round((1 - (item.outSize || 0) / item.size) * 100) : 0;
      sizes.innerHTML = '';
      sizes.appendChild(document.createTextNode(t.before + ' ' + size(item.size) + ' → ' + t.after + ' '));
      var out = document.createElement('span');
      out.className = ratio >= 0 ? 'smaller' : 'larger';
      out.textContent = size(item.outSize || 0) + ' (' + (ratio >= 0 ? '-' : '+') + Math.abs(ratio) + '%)';
      sizes.appendChild(out);
      info.appendChild(name); info.appendChild(sizes);
      var save = document.createElement('button'); save.textContent = t.save;
      save.disabled = !item.outData;
      save.onclick = function () { saveOne(index); };
      row.appendChild(img); row.appendChild(info); row.appendChild(save);
      list.appendChild(row);
    });
    document.getElementById('summary').textContent = items.length
      ? t.total.replace('@n', items.length).replace('@b', size(before)).replace('@a', size(after)) : '';
    document.getElementById('saveAll').disabled = !items.some(function (i) { return i.outData; });
  }
  function recompress() {
    document.getElementById('summary').textContent = t.working;
    Promise.all(items.map(compress)).then(render);
  }
  function add(records) {
    if (!Array.isArray(records)) return;
    records.forEach(function (record) {
      if (!record || typeof record.data !== 'string') return;
      // The byte count: a record's "size" may count base64 characters.
      items.push({ name: String(record.name || 'image.png'), type: String(record.type || 'image/png'),
                   data: record.data, size: bytesOf(record.data) });
    });
    recompress();
  }
  function report(result) {
    if (result && result.success) host('showToast', t.saved + result.path);
    else if (result && result.error && result.error !== '保存路径为空') host('showToast', t.failed + result.error);
  }
  function saveOne(index) {
    var item = items[index];
    host('saveImage', { fileName: outputName(item), data: item.outData }).then(report);
  }
  document.getElementById('saveAll').onclick = function () {
    var files = items.filter(function (i) { return i.outData; })
      .map(function (i) { return { name: outputName(i), data: i.outData }; });
    host('saveZip', { zipName: 'images.zip', files: files }).then(report);
  };
  document.getElementById('choose').onclick = function () { host('selectFiles').then(add); };
  document.getElementById('clear').onclick = function () { items = []; render(); };
  quality.oninput = function () { document.getElementById('qualityValue').textContent = quality.value; };
  quality.onchange = recompress;
  document.getElementById('format').onchange = recompress;
  document.getElementById('scale').onchange = recompress;
  // Files from the host: native drops and the images the page was opened with.
  window.handleDroppedFiles = add;
})();
