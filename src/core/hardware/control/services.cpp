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

namespace gq::control {

CoreEditHook& CoreEditHook::SetPos(int64_t x, int64_t y) {
  const auto [label, description] = GetShortcutInfo();
  RuneString text;
  text.Append(label);
  text.Append(description);
  const int64_t w = int64_t{1} << ((Font / 4) & 3);
  const int64_t h = int64_t{1} << (Font % 4);
  X0 = x;
  Y0 = y;
  X1 = x + w * text.Length() - 1;
  Y1 = y + h - 1;
  X = x;
  Y = y;
  return *this;
}

std::pair<std::string, std::string> CoreEditHook::GetShortcutInfo() const {
  RuneString label;
  if (Key >= 1 && Key <= 26) {
    label.Runes = {'^', static_cast<int32_t>(Key + 64)};
  } else if (Key >= 57377 && Key <= 57385) {
    label.Runes = {'F', static_cast<int32_t>('0' + (Key - 57376))};
  } else if (Key >= 57457 && Key <= 57482) {
    label.Runes = {0x420, '^', static_cast<int32_t>(Key - 57392)};
  } else if (Key == 57488) {
    label.Runes = {0x420, 'E', 'n'};
  } else if (Key == 57352) {
    label.Assign("INS");
  } else if (Key == 57353) {
    label.Assign("DEL");
  } else {
    label.Runes = {static_cast<int32_t>(Key)};
  }
  return {label.String(), Description};
}

}  // namespace gq::control
