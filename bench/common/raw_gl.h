// The hand-written GL reference loops' one shader program: compiled and linked from two sources.
#pragma once
#include <epoxy/gl.h>

namespace kav::bench {

inline GLuint LinkProgram(const char* vertexSource, const char* fragmentSource) {
    auto compile = [](GLenum type, const char* src) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &src, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertexSource));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentSource));
    glLinkProgram(program);
    return program;
}

}  // namespace kav::bench
