// The driver layer of the browser tests and the benchmark (tests/README.md):
// a browser of any of the three engines behind one interface, the page's
// parts, a server for a directory, and the program's expected texts.
'use strict';

module.exports = Object.assign({}, require('./browser'), require('./serve'),
                               {page: require('./page'), texts: require('./texts'),
                                Image: require('./image').Image});
