"""The web build in a real browser: Debian's headless chromium, real key and
mouse events, and the browser's own capture of the canvas.

usage: /usr/bin/python3 web_test.py SITE FIXTURE_PAGE CONSOLE_TEXT_H [unittest options]

SITE holds checkercube.html; FIXTURE_PAGE is the page of shim_fixture.cpp;
CONSOLE_TEXT_H is the test tree's one copy of the console texts.
"""

import contextlib
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web',
                                'harness'))
import browser  # noqa: E402

SITE, FIXTURE_PAGE, CONSOLE_TEXT_H = sys.argv[1:4]

BLACK = (0, 0, 0)
DARK = (1, 0, 0)
BRIGHT = (0, 255, 255)
# the capture is the page's own pixels, unscaled: colours must match exactly
TOLERANCE = 0
MENU = ['Quit'] + ['No Function'] * 5
ENDED = '[program ended with status 0]'
# a moment in which the page draws several frames at 60 per second
MOMENT = 0.25


def console_texts(header):
    """The prompts and the click report's format from the C++ tests' copy."""
    with open(header) as f:
        text = f.read()
    found = [re.search(r'const std::string %s = "([^"]*)";' % name, text)
             for name in ('askX', 'askY', 'askSize')]
    report = re.search(r'return "([^"]*)" \+ std::to_string\(x\) \+ "([^"]*)" \+ '
                       r'std::to_string\(y\) \+ "([^"]*)";', text)
    if not all(found) or not report:
        sys.exit('%s: the prompts or the click report are not where expected' % header)
    before, between, after = (part.replace('\\n', '\n') for part in report.groups())
    return ([m.group(1) for m in found],
            lambda x, y: '%s%d%s%d%s' % (before, x, between, y, after))


PROMPTS, click_report = console_texts(CONSOLE_TEXT_H)

resources = contextlib.ExitStack()
driver = None
site_url = fixture_url = None


def setUpModule():
    global driver, site_url, fixture_url
    # run even when setting up fails half-way, unlike tearDownModule
    unittest.addModuleCleanup(resources.close)
    site_url = resources.enter_context(browser.serve(SITE))
    fixture_url = resources.enter_context(browser.serve(os.path.dirname(FIXTURE_PAGE)))
    fixture_url += os.path.basename(FIXTURE_PAGE)
    driver = resources.enter_context(browser.browser())



def colour_fault(image):
    """The first pixel that is none of the three colours, as a message."""
    allowed = (BLACK, DARK, BRIGHT)
    for i, pixel in enumerate(image.getdata()):
        if not any(all(abs(p - a) <= TOLERANCE for p, a in zip(pixel, colour))
                   for colour in allowed):
            return 'expected one of %s (tolerance %d), observed %s at (%d,%d)' % (
                allowed, TOLERANCE, pixel, i % image.width, i // image.width)
    return None


def board_shown(image):
    """Whether both board colours cover at least 1% of the canvas each."""
    counts = {colour: n for n, colour in image.getcolors(image.width * image.height)}
    least = max(1, image.width * image.height // 100)
    return counts.get(DARK, 0) >= least and counts.get(BRIGHT, 0) >= least


def pixels_differing(a, b):
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q)


def settled(test, expected):
    """The console shows expected, and still does a moment later: nothing more
    is written, so the program waits."""
    browser.wait_for_console(driver, expected, timeout=30)
    time.sleep(MOMENT)
    test.assertEqual(browser.console_text(driver), expected)


class PageTest(unittest.TestCase):
    """checkercube.html: the dialogue, the frames, clicks and the menu."""

    longMessage = False

    def start(self):
        """The page with its three answers on one line and the board drawn;
        returns what the console then shows."""
        browser.start(driver, site_url + 'checkercube.html', ['50 60 300'], 3)
        shown = PROMPTS[0] + '50 60 300\n' + PROMPTS[1] + PROMPTS[2]
        settled(self, shown)
        browser.wait_until('the board', lambda: board_shown(browser.canvas_pixels(driver)), 30)
        return shown

    # lines typed (END: Ctrl+D), each with how many prompts show after it,
    # and the canvas's place and size that the answers give
    END = None
    DIALOGUES = [
        ('one answer on a line, then two on one line', [('50', 2), ('60 300', 3)],
         (50, 60, 300)),
        ('a blank line is no answer', [('', 1), ('20 30 150', 3)], (20, 30, 150)),
        ('input that ends early repeats the last answer', [('110', 2), (END, 3)],
         (110, 110, 110)),
    ]

    def test_dialogue_prompts_at_once_and_places_the_canvas(self):
        for name, steps, (x, y, size) in self.DIALOGUES:
            with self.subTest(name):
                browser.open_page(driver, site_url + 'checkercube.html')
                # each prompt shows while the program waits for its answer
                shown = PROMPTS[0]
                settled(self, shown)
                asked = 1
                for line, prompts in steps:
                    if line is self.END:
                        browser.end_input(driver)
                    else:
                        browser.type_line(driver, line)
                        shown += line + '\n'
                    shown += ''.join(PROMPTS[asked:prompts])
                    asked = prompts
                    settled(self, shown)
                expected = (x, y, size, size, size, size)
                try:
                    browser.wait_until('the canvas', lambda: browser.canvas_box(driver) == expected,
                                       30)
                except AssertionError:
                    self.fail('expected the canvas at (x, y) with CSS and pixel size %s, '
                              'observed %s' % (expected, browser.canvas_box(driver)))

    def test_frames_hold_the_three_colours_and_move(self):
        self.start()
        first = browser.canvas_pixels(driver)
        time.sleep(MOMENT)
        second = browser.canvas_pixels(driver)
        for image in (first, second):
            self.assertIsNone(colour_fault(image))
            self.assertTrue(board_shown(image), 'expected both board colours on 1%% of the canvas '
                            'or more, observed %s' % image.getcolors(image.width * image.height))
        self.assertGreater(pixels_differing(first, second), 0,
                           'two captures %.2f s apart are the same' % MOMENT)

    def test_left_press_reports_canvas_coordinates_at_once(self):
        shown = self.start()
        # the corners and a point inside; a middle press and every release
        # write nothing
        for x, y, button in [(0, 0, 'left'), (10, 20, 'left'), (150, 40, 'middle'),
                             (299, 299, 'left')]:
            browser.press(driver, x, y, button)
            if button == 'left':
                shown += click_report(x, y)
            settled(self, shown)

    def assertBrowserMenuCancelled(self):
        """The browser's own menu was asked for since the last call, and
        cancelled every time."""
        asked = driver.execute_script('var a = window.contextMenus; window.contextMenus = [];'
                                      'return a;')
        self.assertTrue(asked and all(asked),
                        'expected the browser\'s menu asked for and cancelled, observed %s'
                        % asked)

    def test_menu_at_the_pointer_and_quit_ends_the_program(self):
        shown = self.start()
        driver.execute_script("window.contextMenus = [];"
                              "window.addEventListener('contextmenu',"
                              " function(e) { window.contextMenus.push(e.defaultPrevented); });")
        left, top = driver.execute_script(
            "var r = document.getElementById('canvas').getBoundingClientRect();"
            "return [r.left, r.top];")
        labels, place = browser.open_menu(driver, 100, 120)
        self.assertEqual(labels, MENU)
        self.assertEqual([round(v) for v in place], [round(left) + 100, round(top) + 120])
        self.assertBrowserMenuCancelled()
        settled(self, shown)

        browser.choose(driver, 1)
        self.assertEqual(browser.menu_entries(driver), [])
        before = browser.canvas_pixels(driver)
        time.sleep(MOMENT)
        self.assertGreater(pixels_differing(before, browser.canvas_pixels(driver)), 0,
                           'the cube stopped after a "No Function" entry')
        settled(self, shown)

        browser.open_menu(driver, 100, 120)
        browser.choose(driver, 0)
        shown += '\n' + ENDED + '\n'
        settled(self, shown)
        # the last frame stays, and no other follows
        last = browser.canvas_pixels(driver)
        self.assertTrue(board_shown(last), 'the last frame is gone after Quit')
        time.sleep(MOMENT)
        self.assertEqual(pixels_differing(last, browser.canvas_pixels(driver)), 0,
                         'frames go on after Quit')
        # neither menu opens over the ended program
        browser.press(driver, 100, 120, 'right')
        time.sleep(MOMENT)
        self.assertEqual(browser.menu_entries(driver), [])
        self.assertBrowserMenuCancelled()
        settled(self, shown)


class ShimTest(unittest.TestCase):
    """The fixture: GL_POLYGON, the texture environment set by glTexEnvf, one
    idle call per frame, and the last frame kept after exit()."""

    longMessage = False

    @staticmethod
    def pixel(image, x, y):
        """The pixel at GL coordinates (x, y) of the fixture's view box."""
        return image.getpixel((int((x + 2) / 4 * image.width), int((1 - y) / 2 * image.height)))

    def test_polygons_texture_modes_idle_calls_and_exit(self):
        browser.open_page(driver, fixture_url)
        try:
            report = browser.wait_until(
                'the fixture to end',
                lambda: re.fullmatch(r'idle (\d+) display (\d+)\n' + re.escape(ENDED) + r'\n',
                                     browser.console_text(driver)), 30)
        except AssertionError:
            self.fail('expected the counts and the end, observed %r'
                      % browser.console_text(driver))
        idle, display = int(report.group(1)), int(report.group(2))
        self.assertEqual(display, 60)
        self.assertLessEqual(abs(idle - display), 1,
                             'expected one idle call per frame, observed %d idle calls in %d '
                             'frames' % (idle, display))

        image = browser.canvas_pixels(driver)
        # decal shows the texel whatever the vertex colour, modulate their
        # product, (0, 255, 255) x (1, 0.5, 0.25); rounding may take 1 off
        # the halves. A fan over the pentagon's corners makes three
        # triangles, and each point lies in one of them.
        cases = [('decal', -1.0, (0, 255, 255), 0), ('modulate', 1.0, (0, 128, 64), 1)]
        for mode, cx, colour, tolerance in cases:
            for dx in (-0.41, 0.0, 0.41):
                with self.subTest(mode=mode, point=dx):
                    observed = self.pixel(image, cx + dx, 0.0)
                    self.assertTrue(all(abs(o - e) <= tolerance for o, e in zip(observed, colour)),
                                    'expected %s (tolerance %d), observed %s at (%g,0)'
                                    % (colour, tolerance, observed, cx + dx))
        self.assertEqual(self.pixel(image, 0.0, 0.0), BLACK, 'between the pentagons')


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
