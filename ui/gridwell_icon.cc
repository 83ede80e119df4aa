#include "ui/gridwell_icon.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <stdexcept>

namespace quillimo {

namespace {

#include "ui/gridwell_png.inc"

}  // namespace

std::span<const unsigned char> GetGridwellData() { return kGridwellPng; }

wxImage GetGridwellImage() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  const std::span<const unsigned char> data = GetGridwellData();
  wxMemoryInputStream stream(data.data(), data.size());
  wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) {
    throw std::runtime_error("embedded icon: the PNG data does not decode");
  }
  return image;
}

wxBitmap GetGridwellBitmap() { return wxBitmap(GetGridwellImage()); }

wxIcon GetGridwellIcon() {
  wxIcon icon;
  icon.CopyFromBitmap(GetGridwellBitmap());
  return icon;
}

wxIconBundle GetGridwellIcons() {
  wxIconBundle icons;
#ifdef __WXMSW__
  {
    // Named in app/quillimo.rc.in. Missing (a test program) is no error.
    wxLogNull quiet;
    icons.AddIcon("quillimo", nullptr);
  }
#endif
  if (icons.IsEmpty()) icons.AddIcon(GetGridwellIcon());
  return icons;
}

}  // namespace quillimo
