// A window's code with one text more than its catalog has (tools/check-po.py
// must find it).
#include "ui/translation.h"

wxString Labels() { return quillimo::Tr("脚本") + quillimo::Tr("新的标签"); }
constexpr const char* kLater = quillimo::TrLater("结束");
