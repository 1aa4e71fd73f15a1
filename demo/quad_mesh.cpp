// The one mesh every scene draws: the square [−1, 1]² at z = 0, facing −z, texture v = 0 at the
// top (y = +1). Both triangles run clockwise seen along +z, so they survive D3DCULL_CCW.
#include "demo/setup_steps.h"

std::unique_ptr<Mesh> buildQuadMesh() {
    auto mesh = std::make_unique<Mesh>();
    mesh->vertices = {
        {-1, -1, 0, 0, 1, 0, 0, 1},
        {1, 1, 0, 0, 1, 0, 1, 0},
        {-1, 1, 0, 0, 1, 0, 0, 0},
        {1, -1, 0, 0, 1, 0, 1, 1},
    };
    auto list = std::make_unique<IndexList>();
    list->indices = {0, 2, 1, 0, 1, 3};
    list->upload();
    mesh->indexLists.push_back(std::move(list));
    mesh->upload();
    return mesh;
}
