// The real program's GL calls, traced by apitrace on a private Xvfb: its
// dialogue answered, two whole zoom cycles drawn, then Quit from its menu.
// The dump of the trace must hold the set-up calls in their order and, for
// every frame, exactly the frame's calls with their arguments and nothing
// else, however the program reaches them. A trace sees what no picture
// shows: the texture environment, texture coordinates that the board's
// symmetry hides, the order of the set-up, an extra call in a frame.
#include "console_text.h"
#include "cube_model.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string apitrace = APITRACE_PATH;
using expected::windowTitle;
constexpr int side = 400;
// how long the traced program may take for any one step: a prompt, its
// window, the menu, its end; generous, since other test binaries share the
// two cores
constexpr int stepTimeoutMs = 20000;
// two whole zoom cycles after the first frame
constexpr int framesWanted = 2 * model::zoomCycle + 1;

// One line of the dump: "NO NAME(ARG = VALUE, ...) [= RESULT] [// fake]".
struct Call {
    std::string no;
    std::string name;
    std::vector<std::string> args; // "NAME = VALUE", as the dump prints them
    std::string text;              // the call as dumped, without its number
    bool fake = false;             // a note apitrace adds, not a call made
};

// Splits at the commas that are not inside braces or parentheses.
std::vector<std::string> splitArgs(const std::string &list)
{
    std::vector<std::string> args;
    int depth = 0;
    std::string arg;
    for (const char c : list) {
        if (c == ',' && depth == 0) {
            args.push_back(arg);
            arg.clear();
            continue;
        }
        if (c == '{' || c == '(')
            depth++;
        if (c == '}' || c == ')')
            depth--;
        // the space after a comma does not start the next argument
        if (!arg.empty() || c != ' ')
            arg += c;
    }
    if (!arg.empty())
        args.push_back(arg);
    return args;
}

// The calls of a dump; lines that are not calls (comments, blank lines) are skipped.
std::vector<Call> parseDump(const std::string &dump)
{
    std::vector<Call> calls;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        const std::size_t open = line.find('(');
        if (line.empty() || line[0] < '0' || line[0] > '9' || space == std::string::npos ||
            open == std::string::npos || open < space)
            continue;
        Call call;
        call.no = line.substr(0, space);
        call.text = line.substr(space + 1);
        call.name = line.substr(space + 1, open - space - 1);
        int depth = 0;
        std::size_t close = open;
        for (; close < line.size(); close++) {
            depth += line[close] == '(' ? 1 : line[close] == ')' ? -1 : 0;
            if (depth == 0)
                break;
        }
        call.args = splitArgs(line.substr(open + 1, close - open - 1));
        call.fake = line.size() >= 7 && line.compare(line.size() - 7, 7, "// fake") == 0;
        calls.push_back(call);
    }
    return calls;
}

// The value of argument NAME ("" if absent).
std::string argValue(const Call &call, const std::string &name)
{
    for (const std::string &a : call.args)
        if (a.compare(0, name.size() + 3, name + " = ") == 0)
            return a.substr(name.size() + 3);
    return "";
}

// The numbers in "1.5", "{-1, 1, 1}"; false if the text is anything else.
bool numbers(const std::string &text, std::vector<double> &out)
{
    std::string s = text;
    if (s.size() >= 2 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, s.size() - 2);
    out.clear();
    for (const std::string &part : splitArgs(s)) {
        char *end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        if (part.empty() || *end != '\0')
            return false;
        out.push_back(v);
    }
    return !out.empty();
}

// The dump prints floats to 7 significant digits: numbers match when they
// agree to that many.
bool sameNumber(double want, double seen)
{
    if (want == 0)
        return seen == 0;
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(want))) - 6);
    return std::fabs(want - seen) <= unit / 2;
}

bool sameArg(const std::string &want, const std::string &seen)
{
    const std::size_t eq = want.find(" = ");
    if (seen.compare(0, eq + 3, want, 0, eq + 3) != 0)
        return false;
    // a value that differs from run to run, such as the X connection
    if (want.compare(eq + 3, std::string::npos, "*") == 0)
        return true;
    std::vector<double> w, s;
    if (numbers(want.substr(eq + 3), w) && numbers(seen.substr(eq + 3), s)) {
        if (w.size() != s.size())
            return false;
        for (std::size_t k = 0; k < w.size(); k++)
            if (!sameNumber(w[k], s[k]))
                return false;
        return true;
    }
    return want == seen;
}

// An expected call: its name and its arguments as the dump prints them,
// numbers to any precision.
struct Want {
    std::string name;
    std::vector<std::string> args;
};

std::string describe(const Want &want)
{
    std::string text = want.name + "(";
    for (std::size_t k = 0; k < want.args.size(); k++)
        text += (k ? ", " : "") + want.args[k];
    return text + ")";
}

bool matches(const Want &want, const Call &call)
{
    if (call.name != want.name || call.args.size() != want.args.size())
        return false;
    for (std::size_t k = 0; k < want.args.size(); k++)
        if (!sameArg(want.args[k], call.args[k]))
            return false;
    return true;
}

std::string number(double v)
{
    std::ostringstream out;
    out.precision(9);
    out << v;
    return out.str();
}

// ---- the calls as described ---------------------------------------------------

std::vector<Want> setUpCalls(const std::string &texture)
{
    return {
        {"glPixelStorei", {"pname = GL_UNPACK_ALIGNMENT", "param = 1"}},
        {"glGenTextures", {"n = 1", "textures = &" + texture}},
        {"glBindTexture", {"target = GL_TEXTURE_2D", "texture = " + texture}},
        {"glTexParameteri",
         {"target = GL_TEXTURE_2D", "pname = GL_TEXTURE_WRAP_S", "param = GL_REPEAT"}},
        {"glTexParameteri",
         {"target = GL_TEXTURE_2D", "pname = GL_TEXTURE_WRAP_T", "param = GL_REPEAT"}},
        {"glTexParameteri",
         {"target = GL_TEXTURE_2D", "pname = GL_TEXTURE_MAG_FILTER", "param = GL_NEAREST"}},
        {"glTexParameteri",
         {"target = GL_TEXTURE_2D", "pname = GL_TEXTURE_MIN_FILTER", "param = GL_NEAREST"}},
        // 32 x 32 texels of 4 bytes
        {"glTexImage2D",
         {"target = GL_TEXTURE_2D", "level = 0", "internalformat = GL_RGBA", "width = 32",
          "height = 32", "border = 0", "format = GL_RGBA", "type = GL_UNSIGNED_BYTE",
          "pixels = blob(4096)"}},
        {"glClearColor", {"red = 0", "green = 0", "blue = 0", "alpha = 0"}},
        {"glMatrixMode", {"mode = GL_PROJECTION"}},
        {"glLoadIdentity", {}},
        {"glOrtho", {"left = -2", "right = 2", "bottom = -2", "top = 2", "zNear = -2", "zFar = 2"}},
        {"glMatrixMode", {"mode = GL_MODELVIEW"}},
        {"glEnable", {"cap = GL_DEPTH_TEST"}},
    };
}

std::vector<Want> frameCalls(const std::string &texture, double angle, float scale,
                             const std::string &window)
{
    const std::string a = number(angle), s = number(scale);
    std::vector<Want> calls = {
        {"glClear", {"mask = GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT"}},
        {"glEnable", {"cap = GL_TEXTURE_2D"}},
        {"glTexEnvf",
         {"target = GL_TEXTURE_ENV", "pname = GL_TEXTURE_ENV_MODE", "param = GL_DECAL"}},
        {"glBindTexture", {"target = GL_TEXTURE_2D", "texture = " + texture}},
        {"glLoadIdentity", {}},
        {"glRotatef", {"angle = " + a, "x = 1", "y = 1", "z = 1"}},
        {"glRotatef", {"angle = " + a, "x = 1", "y = 0", "z = 1"}},
        {"glRotatef", {"angle = " + a, "x = 0", "y = 1", "z = 1"}},
    };
    const char *const coords[4][2] = {{"0", "0"}, {"0", "S"}, {"S", "S"}, {"S", "0"}};
    for (const int *face : model::faces) {
        calls.push_back({"glBegin", {"mode = GL_POLYGON"}});
        for (int k = 0; k < 4; k++) {
            const std::string cs = coords[k][0][0] == 'S' ? s : coords[k][0];
            const std::string ct = coords[k][1][0] == 'S' ? s : coords[k][1];
            calls.push_back({"glTexCoord2f", {"s = " + cs, "t = " + ct}});
            const model::Vec &v = model::corners[face[k]];
            calls.push_back(
                {"glVertex3fv",
                 {"v = {" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "}"}});
        }
        calls.push_back({"glEnd", {}});
    }
    // glutSwapBuffers: GLUT flushes, then swaps the window's buffers
    calls.push_back({"glFlush", {}});
    calls.push_back({"glXSwapBuffers", {"dpy = *", "drawable = " + window}});
    calls.push_back({"glDisable", {"cap = GL_TEXTURE_2D"}});
    return calls;
}

// ---- the run ------------------------------------------------------------------------

// Runs apitrace with these arguments on pipes; its whole output, or "" with a
// failure.
std::string runApitrace(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{apitrace};
    argv.insert(argv.end(), args.begin(), args.end());
    harness::Child tool;
    if (!harness::spawn(tool, argv, harness::Console::pipes)) {
        ADD_FAILURE() << harness::lastError();
        return "";
    }
    const bool ended = harness::waitExit(tool, 120000);
    harness::stop(tool);
    EXPECT_TRUE(ended) << "apitrace " << args.front() << ": " << harness::lastError();
    return tool.seen;
}

int countFrames(const std::string &dump)
{
    int frames = 0;
    for (const Call &c : parseDump(dump))
        frames += c.name == "glXSwapBuffers";
    return frames;
}

// What one traced run left: its exit, its window and its calls.
struct TracedRun {
    bool done = false;
    std::string failure; // why the run itself went wrong, if it did
    std::string window;  // X id of the program's window, as the dump prints it
    std::vector<Call> calls;
};

TracedRun traceRun()
{
    TracedRun run;
    char dir[] = "/tmp/checkercube-trace.XXXXXX";
    if (!mkdtemp(dir)) {
        run.failure = "cannot make a directory for the trace";
        return run;
    }
    const std::string trace = std::string(dir) + "/checkercube.trace";
    // a failed run must not leave its trace in /tmp either
    const auto removeTrace = [&] {
        unlink(trace.c_str());
        return rmdir(dir) == 0;
    };
    Display *dpy = harness::display();
    harness::Child app;
    const auto fail = [&](const std::string &why) {
        run.failure = why + "; console: " + harness::printable(app.seen);
        harness::stop(app);
        if (!removeTrace())
            run.failure += "; the trace is left in " + std::string(dir);
        return run;
    };
    harness::Start how;
    how.place = {10, 10, side};
    how.wrapper = {apitrace, "trace", "--api", "gl", "--output", trace};
    how.timeoutMs = stepTimeoutMs;
    const Window w = harness::startProgram(dpy, app, how);
    if (w == 0)
        return fail(harness::lastError());
    run.window = std::to_string(w);

    // the trace is written as it goes, so it can be read while it grows
    int frames = 0;
    for (const long long end = harness::nowMs() + 60000;
         frames < framesWanted && harness::nowMs() < end; harness::sleepMs(200))
        frames =
            countFrames(runApitrace({"dump", "--color=never", "--grep=glXSwapBuffers", trace}));
    if (frames < framesWanted)
        return fail("expected " + std::to_string(framesWanted) +
                    " frames traced within 60 s, observed " + std::to_string(frames));

    if (!harness::quitProgram(dpy, app, w, stepTimeoutMs))
        return fail(harness::lastError());
    harness::stop(app);
    harness::waitWindowGone(dpy, windowTitle, stepTimeoutMs);

    run.calls = parseDump(runApitrace({"dump", "--color=never", "--multiline=no", trace}));
    removeTrace();
    run.done = true;
    return run;
}

// The program's own calls, in order: what was called with its window's
// context current, less what GLUT and apitrace add around it.
std::vector<Call> programCalls(const TracedRun &run)
{
    // GLUT's own window-system calls: choosing a visual, making, switching
    // and destroying contexts, for the window and for the menu it draws
    static const char *const glutCalls[] = {"glXChooseFBConfig", "glXGetVisualFromFBConfig",
                                            "glXCreateNewContext", "glXDestroyContext"};
    std::vector<Call> calls;
    std::string current;
    for (const Call &c : run.calls) {
        // apitrace notes the viewport each time a context is made current
        if (c.fake)
            continue;
        if (c.name == "glXMakeContextCurrent" || c.name == "glXMakeCurrent") {
            current = argValue(c, c.name == "glXMakeCurrent" ? "drawable" : "draw");
            continue;
        }
        bool glut = false;
        for (const char *name : glutCalls)
            glut = glut || c.name == name;
        if (glut)
            continue;
        // GLUT draws its pop-up menu in a window and context of its own
        if (!current.empty() && current != run.window)
            continue;
        calls.push_back(c);
    }
    return calls;
}

class Trace : public ::testing::Test {
  protected:
    static TracedRun run;
    static std::vector<Call> calls;

    static void SetUpTestSuite()
    {
        run = traceRun();
        calls = programCalls(run);
    }

    void SetUp() override
    {
        ASSERT_TRUE(run.done) << run.failure;
    }

    // Compares calls[at...] with want, moving at past them; false, with a
    // failure that names the call, at the first that differs.
    static bool expectCalls(std::size_t &at, const std::vector<Want> &want, const std::string &what)
    {
        for (std::size_t k = 0; k < want.size(); k++, at++) {
            if (at >= calls.size()) {
                ADD_FAILURE() << what << ", call " << k + 1 << ": expected " << describe(want[k])
                              << " observed the end of the trace";
                return false;
            }
            if (!matches(want[k], calls[at])) {
                ADD_FAILURE() << what << ", call " << k + 1 << " (traced call " << calls[at].no
                              << "): expected " << describe(want[k]) << " observed "
                              << calls[at].text;
                return false;
            }
        }
        return true;
    }

    // The texture name glGenTextures gave, as the dump prints it.
    static std::string textureName()
    {
        for (const Call &c : calls)
            if (c.name == "glGenTextures") {
                const std::string v = argValue(c, "textures");
                return v.size() > 1 && v[0] == '&' ? v.substr(1) : v;
            }
        return "?";
    }
};

TracedRun Trace::run;
std::vector<Call> Trace::calls;

TEST_F(Trace, SetUpMakesTheTextureThenTheView)
{
    const std::string texture = textureName();
    EXPECT_NE(texture, "0") << "expected a texture name other than 0";
    std::size_t at = 0;
    expectCalls(at, setUpCalls(texture), "set-up");
}

// After the set-up GLUT sets the viewport to the whole window once; then
// every frame makes exactly its calls, with the angle shared by the three
// rotations and the scale of the zoom sequence, until Quit ends the run.
TEST_F(Trace, EveryFrameMakesTheDescribedCallsAndNothingElse)
{
    const std::string texture = textureName();
    // the frames follow GLUT's viewport, wherever the set-up ends
    std::size_t at = 0;
    while (at < calls.size() && calls[at].name != "glViewport")
        at++;
    const std::string size = std::to_string(side);
    ASSERT_TRUE(
        expectCalls(at, {{"glViewport", {"x = 0", "y = 0", "width = " + size, "height = " + size}}},
                    "GLUT's viewport before the first frame"));
    std::vector<float> scales;
    int frame = 0;
    for (; at < calls.size(); frame++) {
        if (frame >= static_cast<int>(scales.size()))
            scales = model::texScales(2 * frame + 100);
        // the angle is whatever the idle calls reached: a value of the spin
        std::vector<double> angle;
        const Call *rotate = at + 5 < calls.size() ? &calls[at + 5] : nullptr;
        double degrees = 0;
        if (rotate && rotate->name == "glRotatef" && numbers(argValue(*rotate, "angle"), angle)) {
            const double step = std::round(angle[0] / model::degreesPerStep);
            degrees = angle[0];
            EXPECT_TRUE(step >= 0 && step < model::spinSteps &&
                        sameNumber(angle[0], model::degreesPerStep * step))
                << "frame " << frame + 1 << " (traced call " << rotate->no
                << "): expected an angle of the spin (0, " << model::degreesPerStep << ", ..., "
                << model::spinDegrees(model::spinSteps - 1) << ") observed " << angle[0];
        }
        const std::string what =
            "frame " + std::to_string(frame + 1) + " (scale " + number(scales[frame]) + ")";
        // the first difference is the one to see: the calls after it no
        // longer line up with frames
        if (!expectCalls(at, frameCalls(texture, degrees, scales[frame], run.window), what))
            return;
    }
    EXPECT_GE(frame, framesWanted)
        << "expected at least " << framesWanted << " whole frames, observed " << frame;
}

} // namespace
