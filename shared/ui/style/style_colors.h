/*
 * Each X row ties a colour's name to its value in either scheme, so the enum, the accessors, the
 * scheme table and the stream names all grow from one list. An expansion takes just the columns it
 * needs: the enum and the accessors drop both values, so QV_KEEP has to exist only where the
 * scheme table is built. A row's place fixes its enum value, its index in the colour array and its
 * turn in the stream. The list is cut in two at the point where BasicStyle and Font are written
 * between the colours. Values are $BBGGRR or a system colour, stored unresolved.
 */
#pragma once
// The colours of the style object in streaming order, with their values in
// the common scheme and in the black-and-white scheme. QV_KEEP marks the
// colours that selecting black and white leaves as they are.
#include "shared/ui/style/color.h"

// The rows streamed ahead of BasicStyle and Font; ButtonColorBackground is index 0. Red is the low
// byte, so 0xFF0000 is pure blue, and 0x645448 is red 0x48, green 0x54, blue 0x64, or 72, 84, 100.
// An entry such as clBtnFace stays 0x8000000F in the colour array and follows the palette when
// drawn, while 0xFFFFFF is white under every palette. A row's name is also its property name in
// streams, so after a rename ReadProperty raises on forms that hold the old one. A line comment
// inside the list would swallow the rows after it, because the backslashes join them into one
// line.
#define QV_STYLE_COLORS_BEFORE_STYLE(X)                                  \
  X(ButtonColorBackground, 0xEEEEEE, clBtnFace)                          \
  X(ButtonColorBorder, 0x645448, clBtnText)                              \
  X(ButtonColorTextDisabled, 0x808080, clBtnShadow)                      \
  X(ButtonColorTextHot, 0x000000, 0xFFFFFF)                              \
  X(ButtonColorTextCold, 0x000000, clBtnText)                            \
  X(ComboColorBackground, 0xFFFFFF, 0xFFFFFF)                            \
  X(ComboColorBorder, 0x645448, clBtnText)                               \
  X(ComboColorButton, 0xEEEEEE, 0xC0C0C0)                                \
  X(ComboColorTextDisabled, 0x808080, clBtnShadow)                       \
  X(ComboColorText, 0x000000, clBtnText)                                 \
  X(CheckBoxColorBackground, 0xFFFFFF, 0xFFFFFF)                         \
  X(CheckBoxColorHotBackground, 0xC0C0C0, 0xC0C0C0)                      \
  X(CheckBoxColorBorder, 0x645448, clBtnText)                            \
  X(CheckBoxColorTextDisabled, 0x808080, clBtnShadow)                    \
  X(CheckBoxColorText, 0x000000, clBtnText)                              \
  X(RadioBoxColorBackground, 0xFFFFFF, 0xFFFFFF)                         \
  X(RadioBoxColorHotBackground, 0xC0C0C0, 0xC0C0C0)                      \
  X(RadioBoxColorBorder, 0x645448, clBtnText)                            \
  X(RadioBoxColorTextDisabled, 0x808080, clBtnShadow)                    \
  X(RadioBoxColorText, 0x000000, clBtnText)                              \
  X(TabColorBackground, 0xEEEEEE, 0x808000)                              \
  X(TabColorBorder, 0x645448, 0x808000)                                  \
  X(TabColorActiveBorder, 0x8C6554, 0x808000)                            \
  X(TabColorActiveEar, 0xD0CBC8, clBtnFace)                              \
  X(TabColorActiveEarInsideTab, 0xB9B1AC, QV_KEEP)                       \
  X(TabColorNonActiveEar, 0xEEEEEE, 0xFFFFFF)                            \
  X(TabColorTextDisabled, 0x808080, clBtnShadow)                         \
  X(TabColorTextHot, 0xFF0000, 0xFF0000)                                 \
  X(TabColorTextCold, 0x000000, clBtnText)                               \
  X(TabColorTextActive, 0x000000, clBtnText)                             \
  X(FrameColorBackground1, 0xEEEEEE, clBtnFace)                          \
  X(FrameColorBackground2, 0xD0CBC8, clBtnFace)                          \
  X(FrameColorBackground3, 0x83766D, clBtnFace)                          \
  X(FrameColorBackground4, 0xB9B1AC, clInactiveCaption)                  \
  X(FrameColorBackground5, 0xD0CBC8, 0x808000)                           \
  X(FrameColorBorder, 0xE6E6E6, 0xE6E6E6)                                \
  X(FrameColorText, 0x000000, clBtnText)                                 \
  X(ScrollBoxColorBackground, 0xD0CBC8, clBtnFace)                       \
  X(ScrollBoxColorBorder, 0x8C6554, clBtnShadow)                         \
  X(ScrollBoxColorText, 0x000000, clBtnText)                             \
  X(MemoColorBackground, 0xFFFFFF, 0xFFFFFF)                             \
  X(MemoColorBorder, 0x645448, clBtnText)                                \
  X(MemoColorTextDisabled, 0x808080, clBtnShadow)                        \
  X(MemoColorText, 0x000000, clBtnText)                                  \
  X(MemoColorReadOnly, 0xEEEEEE, clBtnFace)                              \
  X(ListColorBackground, 0xFFFFFF, 0xFFFFFF)                             \
  X(ListColorBorder, 0x645448, clBtnText)                                \
  X(ListColorText, 0x000000, clBtnText)                                  \
  X(EditColorBackground, 0xFFFFFF, 0xFFFFFF)                             \
  X(EditColorBorder, 0x645448, clBtnText)                                \
  X(EditColorTextDisabled, 0x808080, clBtnShadow)                        \
  X(EditColorText, 0x000000, clBtnText)                                  \
  X(EditColorHyperLinkText, 0xFF0000, 0xFF0000)                          \
  X(GridColorBackground, 0xFFFFFF, 0xFFFFFF)                             \
  X(GridColorCellBackground, 0xEAEBF0, 0xC0C0C0)                         \
  X(GridColorBorder, 0xE6E6E6, clBtnText)                                \
  X(GridColorFixed, 0xF3EFEA, clBtnFace)                                 \
  X(GridColorSelectionBackground, 0xFDF3D8, clBtnFace)                   \
  X(GridColorSelectionText, 0x000000, clBtnText)                         \
  X(GridColorInactiveBackground, 0xD4D4D4, clBtnFace)                    \
  X(GridColorInactiveText, 0x000000, clBtnText)                          \
  X(GridColorText, 0x000000, clBtnText)                                  \
  X(GridColorHeader, 0xF3EFEA, QV_KEEP)                                  \
  X(GridColorGroup, 0xEEEEEE, QV_KEEP)                                   \
  X(GridColorIncSearchColor, 0x5C5CD6, QV_KEEP)                          \
  X(GridColorIncSearchText, 0xFFFFFF, QV_KEEP)                           \
  X(GradBeginColor, 0xD0CBC8, clBtnFace)                                 \
  X(GradEndColor, 0xFFFFFF, 0xFFFFFF)                                    \
  X(SmenuColorBackground, 0x9C7149, clActiveCaption)                     \
  X(SmenuColorActiveItem, 0xB98F6A, clInactiveCaption)                   \
  X(SmenuColorHighlight, 0xD0CBC8, clBtnFace)                            \
  X(SmenuTopLevelFontColor, 0xBBFFFF, 0x00FFFF)                          \
  X(MenuColorBorder, 0x9C7149, clActiveCaption)                          \
  X(MenuColorBackground, 0x83766D, clBtnFace)                            \
  X(MenuColorText, 0x000000, 0x000000)                                   \
  X(MenuColorGrayedText, 0xC0C0C0, 0xC0C0C0)                             \
  X(MenuColorHighlightText, 0xFFFFFF, 0xFFFFFF)                          \
  X(MenuColorHighlight, 0x9C7149, clActiveCaption)

// The rows streamed after Font. ToolbarsColor has to stay first: its enum value is the count of
// colours written before BasicStyle, so a row put above it would be streamed with the earlier
// group although it stands in this list. Reading goes by name and does not depend on the order,
// but what WriteProperties produces does. No row here uses QV_KEEP, so selecting black and white
// replaces each of these colours. As an example of the byte order, 0xE1D8D4 is red 0xD4, green
// 0xD8, blue 0xE1, or 212, 216, 225.
#define QV_STYLE_COLORS_AFTER_FONT(X)                                    \
  X(ToolbarsColor, 0xEEEEEE, 0xE1D8D4)                                   \
  X(ToolbarsBorderColor, 0xADA7A0, 0x917364)                             \
  X(ToolbarsDownedColor, 0x8F8278, 0xC7B6AE)                             \
  X(ToolbarsDownedSelColor, 0xD0CBC8, 0xC7B6AE)                          \
  X(ToolbarsSelColor, 0xB9B1AC, 0xC7B6AE)                                \
  X(MenubarsColor, 0x645448, 0x703F29)                                   \
  X(MenubarsBorderColor, 0xADA7A0, 0x702936)                             \
  X(MenubarsDownedColor, 0x83766D, 0xC7B6AE)                             \
  X(MenubarsDownedSelColor, 0x9F948C, 0xC7B6AE)                          \
  X(MenubarsSelColor, 0xB9B1AC, 0xC7B6AE)                                \
  X(MenubarsFontColor, 0xFFFFFF, 0xE4DDCE)                               \
  X(TreeSelectedAndFocusedColor, 0xFDF3D8, clBtnFace)                    \
  X(TreeSelectedNotFocusedColor, 0xD4D4D4, clBtnFace)                    \
  X(TreeSelectedAndFocusedTextColor, 0x000000, clBtnText)                \
  X(TreeSelectedNotFocusedTextColor, 0x000000, clBtnText)                \
  X(TreeHeaderColor, 0xF3EFEA, clBtnFace)                                \
  X(TreeBackgroundColor, 0xFFFFFF, 0xFFFFFF)                             \
  X(TreeLinesColor, 0x808080, clBtnShadow)                               \
  X(TreeTextColor, 0x000000, clBtnText)

// Both groups as one run without a gap, which lets the enum value serve directly as an array
// index. The user defines a three-parameter macro, passes its name as X and undefines it
// afterwards. For the first row this gives the enumerator ButtonColorBackground with value 0, the
// accessors ButtonColorBackground() and SetButtonColorBackground(), and the table row
// {"ButtonColorBackground", 0xEEEEEE, clBtnFace}. Swapping the two groups would break the split in
// WriteProperties, which takes the indexes below ToolbarsColor as the first group.
#define QV_STYLE_COLORS(X)          \
  QV_STYLE_COLORS_BEFORE_STYLE(X)   \
  QV_STYLE_COLORS_AFTER_FONT(X)
