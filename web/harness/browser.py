"""The one way the browser tests and the benchmark drive a web page.

A page directory is served on 127.0.0.1 from this process, and Debian's
chromium runs headless under chromium-driver, through Debian's
python3-selenium (so run this with Debian's own /usr/bin/python3). Pixels are
read from the browser's own capture of the canvas element: what the page
shows, exactly, since nothing scales it.

As a command, it takes the README's picture of the page:

    /usr/bin/python3 web/harness/browser.py screenshot SITE PAGE ANSWERS OUT.png
"""

import contextlib
import functools
import http.server
import io
import shutil
import sys
import tempfile
import threading
import time

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.mouse_button import MouseButton
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
# room for the whole stage, 1020 x 720, below the console panel
VIEWPORT = (1100, 900)


class Quiet(http.server.SimpleHTTPRequestHandler):
    """Serves files without a line per request."""

    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serve(directory):
    """Serves DIRECTORY on a free port of 127.0.0.1; yields its base URL."""
    handler = functools.partial(Quiet, directory=str(directory))
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield 'http://127.0.0.1:%d/' % server.server_port
    finally:
        server.shutdown()
        server.server_close()


@contextlib.contextmanager
def browser(frame_rate_limit=True):
    """Starts headless chromium with a fresh profile; yields the driver.

    Without frame_rate_limit, frames follow each other as fast as the page
    makes them, rather than at the display's 60 per second.
    """
    profile = tempfile.mkdtemp(prefix='checkercube-chromium.')
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in [
            '--headless', '--no-sandbox', '--disable-gpu',
            # WebGL on the CPU (SwiftShader); chromium asks for this opt-in
            # now, and the page is our own
            '--enable-unsafe-swiftshader',
            # no traffic beyond 127.0.0.1
            '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync',
            '--user-data-dir=' + profile,
            '--force-device-scale-factor=1', '--hide-scrollbars']:
        options.add_argument(flag)
    if not frame_rate_limit:
        options.add_argument('--disable-frame-rate-limit')
        options.add_argument('--disable-gpu-vsync')
    service = Service(CHROMEDRIVER)
    driver = None
    try:
        driver = webdriver.Chrome(service=service, options=options)
        viewport(driver, *VIEWPORT)
        yield driver
    finally:
        if driver is not None:
            driver.quit()
        else:
            # a driver that never answered is still running, holding the
            # output that ctest waits on
            service.stop()
        shutil.rmtree(profile, ignore_errors=True)


def viewport(driver, width, height):
    """Makes the page's viewport width x height CSS pixels, one device pixel
    each, whatever the window around it."""
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})


def wait_until(what, condition, timeout):
    """Polls condition until it returns a true value, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError('waited %.0f s for %s' % (timeout, what))
        time.sleep(0.02)


def open_page(driver, url):
    """Loads the page at url."""
    driver.get(url)


def console_text(driver):
    """All that the console panel shows, line breaks and blanks as written."""
    return driver.execute_script("return document.getElementById('output').textContent")


def wait_for_console(driver, expected, timeout=30):
    """Waits until the panel shows exactly expected; fails saying what it shows."""
    try:
        wait_until('the console to show %r' % expected,
                   lambda: console_text(driver) == expected, timeout)
    except AssertionError:
        raise AssertionError('expected the console to show %r, observed %r'
                             % (expected, console_text(driver))) from None


def type_line(driver, text):
    """Types text and Enter into the console's input line."""
    driver.find_element(By.ID, 'input').send_keys(text + Keys.ENTER)


def end_input(driver):
    """Ctrl+D on an empty input line: the program's standard input ends."""
    driver.find_element(By.ID, 'input').click()
    ActionChains(driver).key_down(Keys.CONTROL).send_keys('d').key_up(Keys.CONTROL).perform()


def canvas_box(driver):
    """The canvas's place in the stage and its size, in CSS pixels and in
    pixels of its own: (left, top, width, height, pixel width, pixel height)."""
    return tuple(driver.execute_script(
        "var c = document.getElementById('canvas'), s = document.getElementById('stage');"
        "var r = c.getBoundingClientRect(), t = s.getBoundingClientRect();"
        "return [r.left - t.left, r.top - t.top, r.width, r.height, c.width, c.height];"))


def canvas_pixels(driver):
    """The canvas as the page shows it, as an RGB PIL image."""
    png = driver.find_element(By.ID, 'canvas').screenshot_as_png
    return Image.open(io.BytesIO(png)).convert('RGB')


def _at_canvas(driver, x, y):
    """An action builder with the pointer on canvas pixel (x, y)."""
    left, top = driver.execute_script(
        "var r = document.getElementById('canvas').getBoundingClientRect();"
        "return [r.left, r.top];")
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(round(left) + x, round(top) + y)
    return actions


def press(driver, x, y, button='left'):
    """A press and release of a mouse button on canvas pixel (x, y)."""
    actions = _at_canvas(driver, x, y)
    actions.pointer_action.click(button={'left': MouseButton.LEFT, 'middle': MouseButton.MIDDLE,
                                         'right': MouseButton.RIGHT}[button])
    actions.perform()


def menu_entries(driver):
    """The labels of the open menu, top to bottom; none while none is open."""
    return [entry.text for entry in driver.find_elements(By.CSS_SELECTOR, '.glut-menu li')]


def open_menu(driver, x, y):
    """A right-button press on canvas pixel (x, y); returns the labels of the
    menu that opened and its place in the page."""
    actions = _at_canvas(driver, x, y)
    actions.pointer_action.context_click()
    actions.perform()
    labels = wait_until('the menu to open', lambda: menu_entries(driver), 5)
    place = driver.execute_script(
        "var r = document.querySelector('.glut-menu').getBoundingClientRect();"
        "return [r.left, r.top];")
    return labels, place


def choose(driver, index):
    """Clicks the entry at index in the open menu."""
    driver.find_elements(By.CSS_SELECTOR, '.glut-menu li')[index].click()


def count_frames(driver):
    """From the next page on, window.framesDrawn counts the frames that the
    program draws: emscripten's GLUT draws each through its main loop, which
    calls Module.postMainLoop after it."""
    driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {
        'source': 'window.framesDrawn = 0;'
                  'window.Module = {postMainLoop: function() { window.framesDrawn++; }};'})


def gl_renderer(driver):
    """The renderer behind WebGL in the open page, as the browser names it to a
    page that asks for the unmasked name; None if it does not say."""
    return driver.execute_script(
        "var gl = document.createElement('canvas').getContext('webgl');"
        "var info = gl && gl.getExtension('WEBGL_debug_renderer_info');"
        "return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : null;")


def frame_rate(driver, seconds):
    """Frames drawn per second over the next seconds, timed in the page."""
    driver.set_script_timeout(seconds + 30)
    frames, ms = driver.execute_async_script(
        'var done = arguments[1], n = window.framesDrawn, t = performance.now();'
        'setTimeout(function() {'
        '  done([window.framesDrawn - n, performance.now() - t]); }, arguments[0] * 1000);',
        seconds)
    return frames * 1000 / ms


def start(driver, url, lines, prompts, timeout=30):
    """Opens the page at url and types each of lines once as many prompts
    (texts ending in ': ') have appeared as lines typed so far, then waits
    for the page to have asked all of its prompts."""
    open_page(driver, url)
    for typed, line in enumerate(lines):
        wait_until('prompt %d' % (typed + 1),
                   lambda: console_text(driver).count(': ') > typed, timeout)
        type_line(driver, line)
    wait_until('%d prompts' % prompts, lambda: console_text(driver).count(': ') >= prompts,
               timeout)


def screenshot(site, page, answers, out):
    """The page's top left 720 x 540 pixels, a second after each of the words
    of answers has been typed on a line of its own."""
    with serve(site) as base, browser() as driver:
        viewport(driver, 720, 540)
        start(driver, base + page, answers.split(), 3)
        # past the first frames, whose pose is flat on to the viewer
        time.sleep(1)
        driver.save_screenshot(out)


if __name__ == '__main__':
    if len(sys.argv) != 6 or sys.argv[1] != 'screenshot':
        sys.exit(__doc__.split('\n\n')[-1].strip())
    screenshot(*sys.argv[2:])
