#include "ui/window_model.h"

namespace quillimo {

WindowModel::WindowModel(WindowView& view, FramePlatform platform, OptionsStore store,
                         std::string scripts_folder)
    : view_(view),
      session_(std::make_unique<Session>(
          std::move(platform), std::move(store), std::move(scripts_folder),
          [this](std::function<void()> task) { view_.Post(std::move(task)); },
          static_cast<SessionListener*>(this))) {}

}  // namespace quillimo
