// Picks the texts of the interface language the host announced (window.tavoluneLocale).
window.pickTexts = function (texts) {
  var locale = window.tavoluneLocale || navigator.language || 'zh';
  return locale.toLowerCase().indexOf('zh') === 0 ? texts.zh : texts.en;
};
window.applyTexts = function (t) {
  document.querySelectorAll('[data-t]').forEach(function (el) { el.textContent = t[el.dataset.t]; });
  document.querySelectorAll('[data-ph]').forEach(function (el) { el.placeholder = t[el.dataset.ph]; });
};
// The host's handlers; a page opened outside the host still works without them.
window.host = function (name) {
  if (typeof window.callHandler !== 'function') return Promise.resolve(null);
  return window.callHandler.apply(null, arguments);
};
