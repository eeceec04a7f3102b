// Requests to the page's server, synchronous and asynchronous.
var sync = new XMLHttpRequest();
sync.open('post', 'auth', false);
sync.send('random=0123456789ABCDEF');
console.log('sync: ' + sync.status + ' ' + sync.responseText + ' state ' + sync.readyState);

var broken = new XMLHttpRequest();
broken.open('GET', 'https://bank.example/broken', false);
broken.send();
console.log('broken: ' + broken.status);

var later = new XMLHttpRequest();
later.onload = function () { console.log('async: ' + this.status + ' ' + this.responseText); };
later.open('GET', 'status');
later.send(null);
console.log('async sent, state ' + later.readyState);
