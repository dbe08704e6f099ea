// A stack of matrices for nested placement, row-vector convention.
#pragma once
#include <cstddef>
#include <vector>

#include "math/matrix.h"

namespace math {

class MatrixStack {
public:
    MatrixStack();  // one identity entry
    void Push();    // duplicates the top
    void Pop();     // never removes the last entry, so Top() stays valid after unbalanced pops
    void LoadIdentity();
    void LoadMatrix(const Matrix& m);
    void MultMatrix(const Matrix& m);       // top = top * m
    void MultMatrixLocal(const Matrix& m);  // top = m * top
    const Matrix& Top() const;
    std::size_t Depth() const { return stack_.size(); }

private:
    std::vector<Matrix> stack_;
};

}  // namespace math
