#include "ui/ui_report.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ui/display_scale.h"

namespace quillimo {

const std::string& UiReportPath() {
  static const std::string path = [] {
    const char* value = std::getenv("QUILLIMO_UI_REPORT");
    return std::string(value != nullptr ? value : "");
  }();
  return path;
}

void WriteUiReport(const std::string& path, const wxWindow& panel,
                   const std::map<std::string, std::string>& state) {
  nlohmann::json controls = nlohmann::json::object();
  for (const wxWindow* child : panel.GetChildren()) {
    const wxPoint at = child->GetPosition();
    const wxSize size = child->GetSize();
    nlohmann::json c = {{"x", at.x},
                        {"y", at.y},
                        {"width", size.x},
                        {"height", size.y},
                        {"shown", child->IsShown()}};
    if (const auto* choice = dynamic_cast<const wxChoice*>(child)) {
      nlohmann::json items = nlohmann::json::array();
      for (const wxString& item : choice->GetStrings()) items.push_back(item.utf8_string());
      c["items"] = items;
      c["selection"] = choice->GetSelection();
      // How large the closed list draws its selection: whether it fits.
      const wxString shown =
          choice->GetSelection() == wxNOT_FOUND ? wxString() : choice->GetStringSelection();
      const wxSize extent = child->GetTextExtent(shown);
      c["text_width"] = extent.x;
      c["text_height"] = std::max(extent.y, child->GetCharHeight());
    } else if (const auto* spin = dynamic_cast<const wxSpinCtrl*>(child)) {
      c["value"] = spin->GetValue();
    } else if (const auto* field = dynamic_cast<const wxTextCtrl*>(child)) {
      c["value"] = field->GetValue().utf8_string();
    } else {
      c["label"] = child->GetLabel().utf8_string();
      // How wide the label is drawn in the control's font: whether it fits.
      const wxSize extent = child->GetTextExtent(child->GetLabel());
      c["text_width"] = extent.x;
      c["text_height"] = std::max(extent.y, child->GetCharHeight());
    }
    if (const wxToolTip* tip = child->GetToolTip()) c["tooltip"] = tip->GetTip().utf8_string();
    controls[child->GetName().utf8_string()] = c;
  }
  // The client area the panel fills, and the scale it was laid out for.
  const wxSize client = panel.GetSize();
  const nlohmann::json window = {
      {"width", client.x}, {"height", client.y}, {"scale", DisplayScale(panel)}};
  const std::string text =
      nlohmann::json({{"controls", controls}, {"state", nlohmann::json(state)}, {"window", window}})
          .dump() +
      "\n";
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return;
  }
  std::rename(partial.c_str(), path.c_str());
}

}  // namespace quillimo
