/*
 * Keeps a vector whose back entry is the current transform. Push copies it so that Pop can undo
 * later changes, and the two Mult calls compose in Matrix's row-vector order.
 */
#include "math/matrix_stack.h"

namespace math {

MatrixStack::MatrixStack() : stack_{Matrix::Identity()} {}

void MatrixStack::Push() { stack_.push_back(stack_.back()); }

void MatrixStack::Pop() {
    if (stack_.size() > 1) stack_.pop_back();
}

void MatrixStack::LoadIdentity() { stack_.back() = Matrix::Identity(); }
void MatrixStack::LoadMatrix(const Matrix& m) { stack_.back() = m; }
void MatrixStack::MultMatrix(const Matrix& m) { stack_.back() = stack_.back() * m; }
// Putting m on the left applies it before the existing transform, for example a local rotation
// inside an already placed parent.
void MatrixStack::MultMatrixLocal(const Matrix& m) { stack_.back() = m * stack_.back(); }
const Matrix& MatrixStack::Top() const { return stack_.back(); }

}  // namespace math
