// OpenGL 1.1 in the page: two gaps in emscripten's immediate-mode emulation
// (LEGACY_GL_EMULATION) that a desktop OpenGL program meets.
// - GL_POLYGON is refused ("unsupported immediate mode 9"). A GL polygon is
//   convex, so a triangle fan over the same vertices covers the same pixels.
// - glTexEnvf drops GL_TEXTURE_ENV_MODE ("Unhandled pname"), which GL 1.1
//   takes as a float as readily as an integer, so decal mode never applies.
// Both are fixed in the emulation's own objects once the GL context exists,
// in any program that calls glBegin or glTexEnvf.

mergeInto(LibraryManager.library, {
  $webGlFixes__deps: ['$GLImmediateSetup', '$Browser'],
  $webGlFixes__postset: 'Browser.moduleContextCreatedCallbacks.push(webGlFixes.apply);',
  $webGlFixes: {
    apply: function() {
      var GL_TRIANGLE_FAN = 0x0006;
      var GL_POLYGON = 0x0009;
      var GL_TEXTURE_ENV_MODE = 0x2200;

      var flush = GLImmediate.flush;
      GLImmediate.flush = function() {
        if (GLImmediate.mode === GL_POLYGON) GLImmediate.mode = GL_TRIANGLE_FAN;
        return flush.apply(this, arguments);
      };

      var texEnv = GLImmediate.TexEnvJIT;
      var texEnvf = texEnv.hook_texEnvf;
      texEnv.hook_texEnvf = function(target, pname, param) {
        if (pname === GL_TEXTURE_ENV_MODE) {
          texEnv.hook_texEnvi(target, pname, param);
        } else {
          texEnvf(target, pname, param);
        }
      };
    },
  },

  glBegin__deps: (LibraryManager.library.glBegin__deps || []).concat('$webGlFixes'),
  glTexEnvf__deps: (LibraryManager.library.glTexEnvf__deps || []).concat('$webGlFixes'),
});
