// A line diff by the longest common subsequence. Prefix and suffix in common are cut first; a
// middle too big for the table is shown as removed and added as a whole.
window.lineDiff = function (a, b) {
  var start = 0, endA = a.length, endB = b.length;
  while (start < endA && start < endB && a[start] === b[start]) start++;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) { endA--; endB--; }
  var out = [], i, j;
  for (i = 0; i < start; i++) out.push({ op: ' ', a: i, b: i, text: a[i] });
  var n = endA - start, m = endB - start;
  if (n * m > 4000000) {
    for (i = start; i < endA; i++) out.push({ op: '-', a: i, text: a[i] });
    for (j = start; j < endB; j++) out.push({ op: '+', b: j, text: b[j] });
  } else {
    var w = m + 1, table = new Uint32Array((n + 1) * w);
    for (i = n - 1; i >= 0; i--)
      for (j = m - 1; j >= 0; j--)
        table[i * w + j] = a[start + i] === b[start + j] ? table[(i + 1) * w + j + 1] + 1
          : Math.max(table[(i + 1) * w + j], table[i * w + j + 1]);
    i = 0; j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[start + i] === b[start + j]) {
        out.push({ op: ' ', a: start + i, b: start + j, text: a[start + i] }); i++; j++;
      } else if (j < m && (i === n || table[i * w + j + 1] >= table[(i + 1) * w + j])) {
        out.push({ op: '+', b: start + j, text: b[start + j] }); j++;
      } else {
        out.push({ op: '-', a: start + i, text: a[start + i] }); i++;
      }
    }
  }
  for (i = endA, j = endB; i < a.length; i++, j++) out.push({ op: ' ', a: i, b: j, text: a[i] });
  return out;
};
