#include "core/hardware/control/services.h"

#include <mutex>

namespace gq::control {

namespace {

std::mutex& ServiceLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<ControlFiles>& FilesSlot() {
  static std::shared_ptr<ControlFiles> files;
  return files;
}

CoreEditFactory& EditSlot() {
  static CoreEditFactory factory;
  return factory;
}

FileCatalogFactory& CatalogSlot() {
  static FileCatalogFactory factory;
  return factory;
}

}  // namespace

void SetControlFiles(std::shared_ptr<ControlFiles> files) {
  std::lock_guard guard(ServiceLock());
  FilesSlot() = std::move(files);
}

std::shared_ptr<ControlFiles> GetControlFiles() {
  std::lock_guard guard(ServiceLock());
  return FilesSlot();
}

void SetCoreEditFactory(CoreEditFactory factory) {
  std::lock_guard guard(ServiceLock());
  EditSlot() = std::move(factory);
}

CoreEditFactory GetCoreEditFactory() {
  std::lock_guard guard(ServiceLock());
  return EditSlot();
}

void SetFileCatalogFactory(FileCatalogFactory factory) {
  std::lock_guard guard(ServiceLock());
  CatalogSlot() = std::move(factory);
}

FileCatalogFactory GetFileCatalogFactory() {
  std::lock_guard guard(ServiceLock());
  return CatalogSlot();
}

}  // namespace gq::control
