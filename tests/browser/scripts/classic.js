// A classic script beside the page.
var classicLoaded = 'classic.js ran';
