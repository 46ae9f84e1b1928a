// Lighthouse (its mobile defaults) on the page as scripts/web.sh serves it,
// in Debian's chromium: 100 in accessibility, best practices and SEO. Text
// compression and cache lifetimes are the hosting server's, not the page's:
// their audits are left out of the scores. The performance score is stated
// with the machine's load, not judged: it is a timing. The test runs alone
// (RUN_SERIAL), so that the suite's own parallel tests do not lower it.
//
// usage: node lighthouse_test.js SITE
'use strict';

const assert = require('node:assert/strict');
const {after, before, describe, it} = require('node:test');
const {execFile} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const driver = require('./driver');

const [site] = process.argv.slice(2);
const lighthouse = path.join(__dirname, 'node_modules', '.bin', 'lighthouse');
const least = {'accessibility': 100, 'best-practices': 100, 'seo': 100};
const categories = [...Object.keys(least), 'performance'];
const serversOwn = ['uses-text-compression', 'uses-long-cache-ttl'];

// the report of one Lighthouse run on url
function audit(url, work) {
  const report = path.join(work, 'report.json');
  const flags = [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader',
    // no traffic beyond 127.0.0.1
    '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
  ];
  const args = [url, '--quiet', '--output=json', `--output-path=${report}`,
                `--only-categories=${categories.join(',')}`,
                `--skip-audits=${serversOwn.join(',')}`, `--chrome-flags=${flags.join(' ')}`];
  return new Promise((resolve, reject) => {
    execFile(lighthouse, args, {env: Object.assign({}, process.env, {CHROME_PATH: '/usr/bin/chromium'}),
                                timeout: 240000},
             (error, stdout, stderr) => {
               if (error) reject(new Error(`lighthouse failed: ${error.message}\n${stderr}`));
               else resolve(JSON.parse(fs.readFileSync(report, 'utf8')));
             });
  });
}

// what cost a category points: its audits that scored below 1 and weigh
function misses(report, category) {
  return report.categories[category].auditRefs
      .filter((ref) => ref.weight > 0 && report.audits[ref.id].score !== null &&
                       report.audits[ref.id].score < 1)
      .map((ref) => {
        const result = report.audits[ref.id];
        // what the audit found, e.g. the console's errors, when it lists them
        const found = ((result.details && result.details.items) || [])
            .map((item) => item.description || item.source || item.url)
            .filter(Boolean);
        return `${ref.id} (${result.score}${result.displayValue ? ', ' + result.displayValue : ''}` +
               `${found.length ? ': ' + found.join('; ') : ''})`;
      });
}

describe('Lighthouse on checkercube.html', () => {
  let server;
  let work;

  before(async () => {
    server = await driver.serve(site);
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'checkercube-lighthouse.'));
  });
  after(async () => {
    if (server) await server.close();
    if (work) fs.rmSync(work, {recursive: true, force: true});
  });

  it('scores 100 in accessibility, best practices and SEO', async () => {
    const report = await audit(server.url + 'checkercube.html', work);
    const scores = {};
    for (const category of categories) {
      scores[category] = Math.round(report.categories[category].score * 100);
    }
    // the performance score times the page's loading on this machine's CPU
    // and falls with whatever else runs on it, so it is stated here beside
    // the load, and its goal is the benchmark's, not a test's
    console.log(`# scores: ${JSON.stringify(scores)}, benchmark index ` +
                `${Math.round(report.environment.benchmarkIndex)}, load average ` +
                `${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores; performance missed: ` +
                `${misses(report, 'performance').join(', ') || 'nothing'}`);
    // every category that fell short, in one message
    const short = Object.keys(least)
        .filter((category) => scores[category] < least[category])
        .map((category) => `${category}: expected ${least[category]}, observed ` +
                           `${scores[category]}; missed: ${misses(report, category).join(', ')}`);
    assert.ok(short.length === 0, short.join('\n'));
  });
});
