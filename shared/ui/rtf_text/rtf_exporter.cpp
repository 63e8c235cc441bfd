/*
 * Turns a text document into RTF in one pass over its blocks, then puts the header in front. The
 * body is built first because colours are gathered while the runs are written, and the colour
 * table listing them has to precede the text that refers to them.
 */
#include "shared/ui/rtf_text/rtf_exporter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "shared/ui/html_text/html_exporter.h"
#include "shared/ui/html_text/html_importer.h"

namespace qv::ui {
namespace {

void AppendText(QByteArray& out, const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    switch (u) {
      case u'\\': out += "\\\\"; break;
      case u'{': out += "\\{"; break;
      case u'}': out += "\\}"; break;
      case u'\t': out += "\\tab "; break;
      case 0x2028: out += "\\line "; break;
      default:
        if (u >= 0x20 && u < 0x80) {
          out += char(u);
        } else if (u >= 0x80) {
          // Signed 16-bit, as readers expect, with "?" for those that know
          // no Unicode.
          out += "\\u" + QByteArray::number(int(std::int16_t(u))) + "?";
        }
    }
  }
}

// A face name that cannot end the font table early.
QByteArray FaceName(const std::string& name) {
  QByteArray face;
  for (char c : name)
    if (c != '\\' && c != '{' && c != '}' && c != ';' && static_cast<unsigned char>(c) >= 0x20) face += c;
  return face;
}

}  // namespace

QByteArray TQvEasyRtfExporter::Export(const QTextDocument& document) const {
  // The colour table: the automatic colour first, then every colour a run
  // uses.
  std::vector<QColor> colors;
  // Returns the colour's table position, adding it at first use. Counting starts at 1 because
  // entry 0 is the automatic colour: red, blue, red give 1, 2, 1.
  auto color_index = [&colors](const QColor& color) {
    for (std::size_t i = 0; i < colors.size(); ++i)
      if (colors[i].rgb() == color.rgb()) return int(i) + 1;
    colors.push_back(color);
    return int(colors.size());
  };
  QByteArray body;
  const QByteArray alignment = RightToLeftEditing() ? "\\qr" : "\\ql";
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // Paragraph properties hold until "\pard", so without it a plain paragraph would inherit the
    // list of the item before it.
    body += "\\pard" + alignment;
    if (const QTextList* list = block.textList()) {
      // The document's list indents start at 1, RTF levels at 0; the importer adds the 1 back.
      const int level = std::max(0, list->format().indent() - 1);
      if (IsNumberedList(*list)) {
        const int number = list->itemNumber(block) + 1;
        body += "{\\pntext\\f0 " + QByteArray::number(number) + ".\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}";
      } else {
        body += "{\\pntext\\f0\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'B7}}";
      }
      body += "\\ilvl" + QByteArray::number(level);
    }
    // This blank ends the last control word; without it, text "5" after "\ilvl0" would be read as
    // level 05.
    body += ' ';
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      QByteArray properties;
      if (format.fontWeight() >= QFont::Bold) properties += "\\b";
      if (format.fontItalic()) properties += "\\i";
      if (format.fontUnderline()) properties += "\\ul";
      if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        properties += "\\cf" + QByteArray::number(color_index(format.foreground().color()));
      QByteArray text;
      AppendText(text, fragment.text());
      if (properties.isEmpty()) {
        body += text;
      } else {
        // The braces confine the formatting to this run, so nothing has to switch it off.
        body += "{" + properties + " " + text + "}";
      }
    }
    body += "\\par\r\n";
  }

  QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset" +
                   QByteArray::number(base_font_.charset) + " " + FaceName(base_font_.name) +
                   ";}}\r\n{\\colortbl ;";
  for (const QColor& color : colors)
    out += "\\red" + QByteArray::number(color.red()) + "\\green" + QByteArray::number(color.green()) + "\\blue" +
           QByteArray::number(color.blue()) + ";";
  // "\fs" counts half points: size 10 is written as "\fs20".
  out += "}\r\n\\viewkind4\\f0\\fs" + QByteArray::number(base_font_.size * 2) + "\r\n";
  out += body;
  out += "}\r\n";
  return out;
}

}  // namespace qv::ui
