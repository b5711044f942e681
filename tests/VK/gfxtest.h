// Shared set-up of the graphics-resource tests: the object-model fixture
// with a render system that records what the resources and models ask of
// it, a file system serving files held in memory, and a loader of single
// resource records.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VK/objtest.h"
#include "VK/vkfsys.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkrender.h"
#include "VK/vktex.h"
#include "tools/lib/gfxwriter.h"

// What RenderModel saw of a model when it was queued.
struct QueuedModel {
  VKModel *model;
  VKMatrix m;
  VKTexPos *uv;
  float *alpha;
  VKColorRGB *staticColors;
  std::vector<float> alphas;      // the mesh alpha at queue time
  std::vector<uint8_t> colorA;    // the static colours' alpha bytes at queue time
};

class RecordingRender : public VKRenderSystem {
 public:
  std::vector<std::string> log;
  std::vector<QueuedModel> models;
  int CreateTexture(VKTexture *t) override;
  int DeleteTexture(VKTexture *t) override;
  int CreateMaterial(VKMaterial *m) override;
  int DeleteMaterial(VKMaterial *m) override;
  int RenderModel(VKModel *model, VKMatrix &m) override;
  int CreateCamera(VKCamera *) override;
  int SetCamera(VKCamera *) override;
  std::string Take();
};

// Files by name, opened as memory files; counts the opens.
class TestFileSys : public VKFileSystem {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  int opens = 0;
  int32_t GetClassId() override { return VKFourCC("TSTF"); }
  int GetFileSize(const char *name) override;
  VKFile *OpenFile(const char *name) override;
  int CloseFile(VKFile *file) override;
  void *GetFileData(const char *, unsigned int &) override { return nullptr; }
};

class Gfx : public ObjModel {
 protected:
  void SetUp() override;
  void TearDown() override;

  RecordingRender render;
  TestFileSys files;
};

// Loads one "RSRC" chunk holding one record of the class with the body the
// caller writes; returns the record's cache slot (0 when not cached).
int32_t LoadResource(const char *cls, const std::string &name, const std::function<void(ChunkWriter &)> &body,
                     const std::string &subname = "");

template <class T>
T *Res(int32_t slot) {
  return dynamic_cast<T *>(vkCache->GetRes(slot));
}

// A cached texture / material / mesh from a writer body.
int32_t LoadTexture(const std::string &name, const TextureBody &t);
int32_t LoadMaterial(const std::string &name, const MaterialBody &m);
int32_t LoadMesh(const std::string &name, const MeshBody &m, const char *cls = "GMDL");

// Four corners of a unit square in the x-z plane, as two strip triangles.
MeshBody SquareMesh();
