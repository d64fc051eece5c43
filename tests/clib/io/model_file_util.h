// What the model-file tests share: a scratch folder, whole-file reads and
// writes, and an environment with a model that cleans up after itself.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quorv.h"

// Gives tests their own files and their own model, both released by destructors. ScratchDir makes
// a uniquely named folder that lives as long as the object, and its file() builds paths for slurp,
// spill and exists to work on. ModelHolder owns one environment and at most one model at a time:
// fresh() deletes the previous model, so a pointer from an earlier call is dead afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvfile_XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path; on failure path_
    // stays empty and ok() returns false.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void spill(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// One environment and a fresh model per call of fresh().
class ModelHolder {
 public:
  ModelHolder() {
    int code = 0;
    env_ = QVcreateEnv(&code, nullptr);
  }
  ~ModelHolder() {
    // The model goes before the environment it was created in.
    drop();
    if (env_ != nullptr) QVdeleteEnv(&env_);
  }
  ModelHolder(const ModelHolder&) = delete;
  ModelHolder& operator=(const ModelHolder&) = delete;
  QuorvModel* fresh() {
    drop();
    int code = 0;
    model_ = QVcreateModel(env_, &code);
    return model_;
  }
  QuorvModel* get() const { return model_; }
  QuorvEnv* env() const { return env_; }

 private:
  void drop() {
    if (model_ != nullptr) QVdeleteModel(&model_);
  }
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};
