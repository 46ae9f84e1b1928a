// Fixture for the page's fixes to emscripten's GL and GLUT: every frame draws
// two textured GL_POLYGONs in a vertex colour that only modulate mode shows,
// the left one in decal and the right one in modulate mode, each set through
// glTexEnvf. Idle and display calls are counted; after a fixed number of
// frames it writes both counts and exits.
#include <GL/glut.h>
#include <cstdio>
#include <cstdlib>

enum { framesToRun = 60 };

static int idleCalls = 0;
static int displayCalls = 0;
static GLuint texture = 0;
// one texel is enough: the fixture checks colours, not texture coordinates
static const GLubyte texel[4] = {0, 255, 255, 255};
static const GLfloat vertexColour[3] = {1.0f, 0.5f, 0.25f};

// a convex pentagon centred on (cx, 0)
static void drawPentagon(GLfloat cx)
{
    static const GLfloat corners[5][2] = {
        {0.0f, 0.8f}, {0.75f, 0.25f}, {0.45f, -0.65f}, {-0.45f, -0.65f}, {-0.75f, 0.25f},
    };
    glBegin(GL_POLYGON);
    for (const GLfloat *corner : corners) {
        glTexCoord2f(0.5f, 0.5f);
        glVertex2f(cx + 0.9f * corner[0], 0.9f * corner[1]);
    }
    glEnd();
}

static void display()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glColor3fv(vertexColour);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    drawPentagon(-1.0f);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    drawPentagon(1.0f);
    glDisable(GL_TEXTURE_2D);
    glutSwapBuffers();

    if (++displayCalls == framesToRun) {
        std::printf("idle %d display %d\n", idleCalls, displayCalls);
        std::exit(0);
    }
}

static void idle()
{
    idleCalls++;
    glutPostRedisplay();
}

int main(int argc, char **argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowSize(200, 100);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("shim fixture");
    glutDisplayFunc(display);
    glutIdleFunc(idle);

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.0, 2.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);

    glutMainLoop();
    return 0;
}
