// Script values as the plug-in receives them, and back.
var cases = [
    ['integral number', 42], ['negative', -7], ['largest int', 2147483647],
    ['beyond int', 2147483648], ['fraction', 2.5], ['minus zero', -0], ['NaN', NaN],
    ['string', 'abc'], ['empty string', ''], ['Chinese', '訊息'], ['true', true],
    ['false', false], ['null', null], ['undefined', undefined]
];
cases.forEach(function (c) {
    plugin.stored = c[1];
    var back = plugin.stored;
    console.log(c[0] + ': ' + plugin.storedType + ' -> ' + typeof back + ' ' + String(back));
});
plugin.stored = 'a\u0000b';
console.log('embedded NUL: length ' + plugin.stored.length);
plugin.stored = plugin;
console.log('object: ' + plugin.storedType + ', same url ' + (plugin.stored.url === plugin.url));
plugin.stored = null;
console.log('count(1, "x", null) = ' + plugin.count(1, 'x', null));
console.log('"url" in plugin: ' + ('url' in plugin) + ', "count" in plugin: ' + ('count' in plugin) +
            ', "nothing" in plugin: ' + ('nothing' in plugin));
plugin.stored = function () {};
console.log('function handed over: ' + typeof plugin.stored);
try { plugin.url = 'x'; } catch (e) { console.log('read-only: ' + e.message); }
try { plugin.fail(); } catch (e) { console.log('failed call: ' + e.message); }
console.log('location ' + window.location.href);
