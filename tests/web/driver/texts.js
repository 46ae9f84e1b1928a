// The program's texts as the tests expect them, from the test tree's one copy
// (tests/harness/program_texts.json), never from the program's own sources.
'use strict';

const path = require('node:path');

const texts = require(path.join(__dirname, '..', '..', 'harness', 'program_texts.json'));

module.exports = {
  windowTitle: texts.windowTitle,
  prompts: texts.prompts,
  menu: texts.menu,
  // the report line of a left press at canvas pixel (x, y)
  clickReport: (x, y) => texts.clickReport.replace('%d', x).replace('%d', y),
  // the panel's line when the program ends with status
  ended: (status) => texts.pageEnded.replace('%d', status),
};
