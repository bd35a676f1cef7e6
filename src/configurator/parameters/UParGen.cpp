/*
 * Builds a modal dialog for editing the EtherNet/IP and DMX settings in the file at
 * State.Files.Par_Gen_File. The constructor creates the widgets once; each showing then runs
 * FormShow, which reads the file and fills the fields through Show_Texts. OK collects the fields
 * with Field_Texts, checks them with Controllo_Dati and writes the file, while a failed check
 * sends the focus to the field it names. Is_Change is set by the widgets' change signals, so code
 * that fills fields must clear it afterwards. The two visibility flags drive Move_GroupBoxs, which
 * must run after each fold or unfold.
 */
#include "configurator/parameters/UParGen.h"

#include "configurator/parameters/Damaged_Copy.h"

#include "configurator/state/General_Error.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/widgets/UAddress_Boxes.h"
#include "configurator/widgets/ULb_Button.h"
#include "configurator/widgets/UTitle_Panel.h"
#include "configurator/widgets/UWindow_Style.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

using namespace ParGen_Layout;

// Columns of the octet fields inside the EtherNet/IP section; the "." labels
// sit in the gaps between them.
constexpr std::array<int, Octet_Count> Octet_Left{16, 82, 148, 214};
// Each dot fills the gap between two fields: the first field covers 16 to 75, the dot 77 to 81,
// and the next field starts at 82. A change to Octet_Left or Octet_Width has to be followed here.
constexpr std::array<int, Octet_Count - 1> Dot_Left{77, 143, 209};
constexpr int Octet_Width = 60;
constexpr int Dot_Width = 5;
constexpr int Label_Left = 16;
// The field columns share one right edge at 274: 82 + 192, 148 + 126, 214 + 60 for the last octet,
// and 16 + 258 for the check box.
constexpr int Wide_Left = 82;
constexpr int Wide_Width = 192;
constexpr int Count_Left = 148;
constexpr int Count_Width = 126;
constexpr int Check_Box_Width = 258;
constexpr int Check_Box_Height = 17;
// Between a label and the field to its right; the height a label may take.
constexpr int Label_Gap = 4;
constexpr int Label_Room_Height = 18;

// Tops are relative to the group box, not the window. An octet row sits 19 below its label (24 and
// 43, 79 and 98); in the one-line rows the label starts 3 below the top of its field.
constexpr int IP_Label_Top = 24;
constexpr int IP_Top = 43;
constexpr int SM_Label_Top = 79;
constexpr int SM_Top = 98;
constexpr int Gateway_Box_Top = 134;
constexpr int GAT_Top = 154;
constexpr int Port_Label_Top = 191;
constexpr int Port_Top = 188;
constexpr int Num_In_Label_Top = 225;
constexpr int Num_In_Top = 222;
constexpr int Num_Out_Label_Top = 259;
constexpr int Num_Out_Top = 256;
// The section's height before the first layout; the layout sets the real one.
constexpr int EtherNetIP_Created_Height = 290;

// The DMX rows are 34 apart. The last field ends at 89 + 21 = 110, which leaves 15 below it in
// DMX_Expanded_Height (125); a further row needs that constant raised too.
constexpr int DMX_Label_Top = 24;
constexpr int DMX_Top = 21;
constexpr int Num_Channel_Label_Top = 58;
constexpr int Num_Channel_Top = 55;
constexpr int Start_Channel_Label_Top = 92;
constexpr int Start_Channel_Top = 89;

// The "." that the octet fields treat as "next field".
const QString Octet_Separator = QStringLiteral(".");

// The small square buttons that fold a section to its title and open it again.
class TSection_Toggle : public QPushButton {
public:
  TSection_Toggle(bool Collapse_, QWidget *Parent) : QPushButton(Parent), Collapse(Collapse_) {
    setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field would
    // then fold a section.
    setAutoDefault(false);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter P(this);
    // A one-pixel pen draws a rectangle's right and bottom edges just outside its size, so the box
    // is one pixel smaller to keep the frame inside the widget.
    const QRect Box = rect().adjusted(0, 0, -1, -1);
    P.fillRect(Box, isDown() ? Button_Pressed_Colour : Button_Face_Colour);
    P.setPen(hasFocus() ? Button_Pressed_Colour : Label_Grey);
    P.drawRect(Box);
    P.setPen(Qt::black);
    const int Mid = height() / 2;
    // With the side of 11 the bar runs from 3 to 7 at height 5, so it is centred. Alone it is a
    // minus, the sign for folding; the upright stroke below turns it into a plus.
    P.drawLine(3, Mid, width() - 4, Mid);
    if (!Collapse)
      P.drawLine(width() / 2, 3, width() / 2, height() - 4);
  }

private:
  bool Collapse;
};

// The parent widget owns the returned field, so nothing here deletes it.
QLineEdit *Make_Edit(QWidget *Parent, int Left, int Top, int Width) {
  auto *E = new QLineEdit(Parent);
  E->setGeometry(Left, Top, Width, Edit_Height);
  // Texts from the file are shown and carried through whole, however long.
  E->setMaxLength(std::numeric_limits<int>::max());
  return E;
}

}  // namespace

// The order of the steps matters: the tab order and Move_GroupBoxs use both sections and both
// buttons, so these must exist first. Set_Lang also fills the direction list, which Show_Texts
// needs before it can select an entry.
TFParGen::TFParGen(TProgram_State &State_, Prompt &Ask_, QWidget *Parent)
    : QDialog(Parent), State(State_), Ask(Ask_) {
  Apply_Window_Style(this);
  Make_Fixed_Dialog(this);

  Make_Title_Panel(this, L_SW_Code, L_SW_Desc)->setGeometry(0, 0, ParGen_Layout::Client_Width, Title_Panel_Height);

  Create_EtherNetIP();
  Create_DMX();

  // Neither is a default button: Enter in a field must not save.
  Make_OK_Cancel(this, Btn_OK, Btn_Cancel);
  for (TLb_Button *B : {Btn_OK, Btn_Cancel})
    B->resize(Button_Width, Button_Height);
  // The handlers are reached only through these clicked signals; the dialog's own accept() is not
  // connected here, so OK cannot close the window without passing the checks.
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(); });

  Collapse_Expand_Creation();
  Set_Tab_Order();
  Move_GroupBoxs();
  Set_Lang();
}

void TFParGen::Create_EtherNetIP() {
  GB_EtherNetIP = new QGroupBox(this);
  GB_EtherNetIP->setGeometry(Section_Left, Section_Top, Section_Width, EtherNetIP_Created_Height);

  // Creates four fields and the three dots between them at one height, and hands the fields back
  // through Row so that the same code serves the address, the mask and the gateway.
  auto Octet_Row = [this](int Top, std::array<QLineEdit *, Octet_Count> &Row) {
    for (int I = 0; I < Octet_Count; ++I)
      Row[I] = Make_Edit(GB_EtherNetIP, Octet_Left[I], Top, Octet_Width);
    for (int Left : Dot_Left) {
      QLabel *Dot = Make_Label(GB_EtherNetIP, Left, Top);
      Dot->setText(Octet_Separator);
      Dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
      // The label is a little shorter than the field and its text is aligned to the bottom, which
      // puts the dot near the foot of the digits.
      Dot->resize(Dot_Width, Edit_Height - 4);
    }
  };
  std::array<QLineEdit *, Octet_Count> IP{}, SM{}, GAT{};

  L_EtherNetIP_IP = Make_Label(GB_EtherNetIP, Label_Left, IP_Label_Top);
  Octet_Row(IP_Top, IP);
  L_EtherNetIP_SM = Make_Label(GB_EtherNetIP, Label_Left, SM_Label_Top);
  Octet_Row(SM_Top, SM);
  CB_EN_GAT = new QCheckBox(GB_EtherNetIP);
  CB_EN_GAT->setGeometry(Label_Left, Gateway_Box_Top, Check_Box_Width, Check_Box_Height);
  // The gateway fields stay editable while the box is clear; they are only
  // left out of the checks.
  Octet_Row(GAT_Top, GAT);

  // tuple_cat turns each array into a tuple, so that tie can assign its four elements to the named
  // members in order.
  std::tie(E_IP1, E_IP2, E_IP3, E_IP4) = std::tuple_cat(IP);
  std::tie(E_SM1, E_SM2, E_SM3, E_SM4) = std::tuple_cat(SM);
  std::tie(E_GAT1, E_GAT2, E_GAT3, E_GAT4) = std::tuple_cat(GAT);
  // The order is a contract: Show_Texts and Field_Texts find the mask at offset 4 and the gateway
  // at offset 8, Field_At_Fault indexes it by message number, and the "." key walks it from front
  // to back.
  Octet_Fields = {E_IP1, E_IP2, E_IP3, E_IP4, E_SM1, E_SM2, E_SM3, E_SM4, E_GAT1, E_GAT2, E_GAT3, E_GAT4};
  for (QLineEdit *E : Octet_Fields)
    E->installEventFilter(this);
  // Installed after the "." handling above, so they see a paste first.
  for (const auto &Row : {IP, SM, GAT})
    new TAddress_Boxes(Row);

  L_EtherNetIP_Port = Make_Label(GB_EtherNetIP, Label_Left, Port_Label_Top);
  E_PORT = Make_Edit(GB_EtherNetIP, Wide_Left, Port_Top, Wide_Width);
  E_PORT->setText(EtherNetIP_Fixed_Port_Text);
  // Disabled because the port is fixed: Show_Texts writes the same constant again on every showing
  // and ignores the port text it was given.
  E_PORT->setEnabled(false);

  // The byte counts belong to converters that take them from the user; this
  // one derives them from the DMX settings, so the fields stay hidden and
  // only carry the file's texts through.
  L_EtherNetIP_NumIn = Make_Label(GB_EtherNetIP, Label_Left, Num_In_Label_Top);
  E_NB_Input = Make_Edit(GB_EtherNetIP, Count_Left, Num_In_Top, Count_Width);
  L_EtherNetIP_NumOut = Make_Label(GB_EtherNetIP, Label_Left, Num_Out_Label_Top);
  E_NB_Output = Make_Edit(GB_EtherNetIP, Count_Left, Num_Out_Top, Count_Width);
  for (QWidget *W : std::initializer_list<QWidget *>{L_EtherNetIP_NumIn, E_NB_Input, L_EtherNetIP_NumOut,
                                                      E_NB_Output})
    W->hide();

  // textChanged also fires for setText, not just for typing, which is why FormShow resets
  // Is_Change after filling the fields.
  for (QLineEdit *E : Octet_Fields)
    connect(E, &QLineEdit::textChanged, this, [this] { On_Change(); });
  for (QLineEdit *E : {E_PORT, E_NB_Input, E_NB_Output})
    connect(E, &QLineEdit::textChanged, this, [this] { On_Change(); });
  connect(CB_EN_GAT, &QCheckBox::toggled, this, [this] { On_Change(); });

  Btn_EtherNetIP_Collapse = new TSection_Toggle(true, GB_EtherNetIP);
  Btn_EtherNetIP_Expande = new TSection_Toggle(false, GB_EtherNetIP);
  connect(Btn_EtherNetIP_Collapse, &QPushButton::clicked, this, [this] { Btn_GB_Collapse(GB_EtherNetIP); });
  connect(Btn_EtherNetIP_Expande, &QPushButton::clicked, this, [this] { Btn_GB_Expande(GB_EtherNetIP); });
}

void TFParGen::Create_DMX() {
  GB_DMX = new QGroupBox(this);
  GB_DMX->setGeometry(Section_Left, Section_Top, Section_Width, DMX_Expanded_Height);

  L_DMX_DMX = Make_Label(GB_DMX, Label_Left, DMX_Label_Top);
  CB_DMX_DMX = new QComboBox(GB_DMX);
  CB_DMX_DMX->setEditable(false);
  CB_DMX_DMX->setGeometry(Wide_Left, DMX_Top, Wide_Width, Edit_Height);
  L_DMX_Num_Channal = Make_Label(GB_DMX, Label_Left, Num_Channel_Label_Top);
  E_DMX_Num_Channel = Make_Edit(GB_DMX, Count_Left, Num_Channel_Top, Count_Width);
  L_DMX_Start_Channal = Make_Label(GB_DMX, Label_Left, Start_Channel_Label_Top);
  E_DMX_Start_Channel = Make_Edit(GB_DMX, Count_Left, Start_Channel_Top, Count_Width);

  // This fires for selections made in code as well, including those in Set_Lang when the list is
  // cleared and refilled.
  connect(CB_DMX_DMX, &QComboBox::currentIndexChanged, this, [this] { On_Change(); });
  for (QLineEdit *E : {E_DMX_Num_Channel, E_DMX_Start_Channel})
    connect(E, &QLineEdit::textChanged, this, [this] { On_Change(); });

  Btn_DMX_Collapse = new TSection_Toggle(true, GB_DMX);
  Btn_DMX_Expande = new TSection_Toggle(false, GB_DMX);
  connect(Btn_DMX_Collapse, &QPushButton::clicked, this, [this] { Btn_GB_Collapse(GB_DMX); });
  connect(Btn_DMX_Expande, &QPushButton::clicked, this, [this] { Btn_GB_Expande(GB_DMX); });
}

// Puts each section's two toggles on the same spot. Both sections start open, so the expand
// buttons are hidden; from then on the fold handlers keep one toggle of each pair shown.
void TFParGen::Collapse_Expand_Creation() {
  GB_EtherNetIP_Visible = true;
  GB_DMX_Visible = true;
  for (QPushButton *B : {Btn_EtherNetIP_Collapse, Btn_EtherNetIP_Expande, Btn_DMX_Collapse, Btn_DMX_Expande})
    B->setGeometry(Toggle_Left, Toggle_Top, Toggle_Side, Toggle_Side);
  Btn_EtherNetIP_Expande->hide();
  Btn_DMX_Expande->hide();
}

void TFParGen::Set_Tab_Order() {
  // A section's collapse and expand buttons share a place in the order; only
  // the visible one takes the focus.
  QWidget *const Order[] = {E_IP1, E_IP2, E_IP3, E_IP4, E_SM1, E_SM2, E_SM3, E_SM4, E_GAT1, E_GAT2, E_GAT3,
                            E_GAT4, CB_EN_GAT, Btn_EtherNetIP_Collapse, Btn_EtherNetIP_Expande, Btn_OK,
                            Btn_Cancel, Btn_DMX_Collapse, Btn_DMX_Expande, E_DMX_Num_Channel, CB_DMX_DMX,
                            E_DMX_Start_Channel};
  // setTabOrder links one pair at a time, so the pairs have to be set from first to last to form a
  // single chain.
  for (std::size_t I = 0; I + 1 < std::size(Order); ++I)
    setTabOrder(Order[I], Order[I + 1]);
}

// Can run again for another language: texts are replaced in place and the direction list is
// rebuilt, not extended.
void TFParGen::Set_Lang() {
  const auto &S = State;
  setWindowTitle(S.Str(ParGen_Str::Title));
  Set_Description(L_SW_Desc, S.Str(ParGen_Str::Description), ParGen_Layout::Client_Width);
  GB_EtherNetIP->setTitle(S.Str(ParGen_Str::EtherNetIP_Section));
  // Each label keeps to the room left of its field (or above its row).
  const auto Fit = [](QLabel *Label, const QString &Text, int Top, int Field_Left) {
    // The room ends Label_Gap before the field: for a field at 148 the label gets 148 - 4 - 16 =
    // 128 pixels.
    Fit_Text(Label, Text, QRect(Label_Left, Top, Field_Left - Label_Gap - Label_Left, Label_Room_Height));
  };
  // The octet labels stand above their row, so they may use its whole width. The gap added here is
  // taken off again in Fit: 214 + 60 + 4 = 278, and 278 - 4 - 16 = 258.
  const int Row_Right = Octet_Left.back() + Octet_Width + Label_Gap;
  Fit(L_EtherNetIP_IP, S.Str(ParGen_Str::IP_Address), IP_Label_Top, Row_Right);
  Fit(L_EtherNetIP_SM, S.Str(ParGen_Str::Subnet_Mask), SM_Label_Top, Row_Right);
  CB_EN_GAT->setText(S.Str(ParGen_Str::Gateway));
  Fit_Width(CB_EN_GAT);
  Fit(L_EtherNetIP_Port, S.Str(ParGen_Str::Port), Port_Label_Top, Wide_Left);
  Fit(L_EtherNetIP_NumIn, S.Str(ParGen_Str::Number_Byte_Input), Num_In_Label_Top, Count_Left);
  Fit(L_EtherNetIP_NumOut, S.Str(ParGen_Str::Number_Byte_Output), Num_Out_Label_Top, Count_Left);
  GB_DMX->setTitle(S.Str(ParGen_Str::DMX_Section));
  Fit(L_DMX_DMX, S.Str(ParGen_Str::DMX_Direction), DMX_Label_Top, Wide_Left);
  Fit(L_DMX_Num_Channal, S.Str(ParGen_Str::Channel_Number), Num_Channel_Label_Top, Count_Left);
  Fit(L_DMX_Start_Channal, S.Str(ParGen_Str::Channel_Start), Start_Channel_Label_Top, Count_Left);
  for (QPushButton *B : {Btn_EtherNetIP_Collapse, Btn_DMX_Collapse})
    B->setToolTip(S.Str(ParGen_Str::Collapse_Hint));
  for (QPushButton *B : {Btn_EtherNetIP_Expande, Btn_DMX_Expande})
    B->setToolTip(S.Str(ParGen_Str::Expand_Hint));
  Btn_OK->setText(S.Str(ParGen_Str::OK_Caption));
  Btn_Cancel->setText(S.Str(ParGen_Str::Cancel_Caption));

  CB_DMX_DMX->clear();
  // An entry's position is the number that Field_Texts hands over for saving, so the order of
  // these two entries must not change with the language.
  CB_DMX_DMX->addItem(S.Str(ParGen_Str::Direction_In));
  CB_DMX_DMX->addItem(S.Str(ParGen_Str::Direction_Out));
  CB_DMX_DMX->setCurrentIndex(DMX_Direction_Out);

}

// Stacks everything from top to bottom, each position taken from the one above. With both sections
// open the first is 188 + 21 + 15 = 224 high, the second starts at 70 + 224 + 6 = 300 and ends at
// 425, the buttons go to 438 and the window is 479 high. With both folded the height is 182.
void TFParGen::Move_GroupBoxs() {
  // Only an open section gets its full height here; a folded one keeps the height that
  // Btn_GB_Collapse gave it.
  if (GB_EtherNetIP_Visible)
    GB_EtherNetIP->resize(Section_Width, E_PORT->y() + E_PORT->height() + Port_Bottom_Margin);
  GB_EtherNetIP->move(Section_Left, Section_Top);
  GB_EtherNetIP->show();
  GB_DMX->move(Section_Left, GB_EtherNetIP->y() + GB_EtherNetIP->height() + Section_Gap);
  GB_DMX->show();
  const int DMX_Bottom = GB_DMX->y() + GB_DMX->height();
  Btn_OK->move(OK_Left, DMX_Bottom + Buttons_Gap);
  Btn_Cancel->move(Cancel_Left, Btn_OK->y());
  setFixedSize(Client_Width, DMX_Bottom + Client_Bottom_Margin);
}

void TFParGen::Btn_GB_Collapse(QGroupBox *Section) {
  // Folding just shrinks the frame, and the lower rows are clipped by it. The fields keep their
  // texts, so a folded section is still checked and saved.
  Section->resize(Section->width(), Collapsed_Height);
  // The first row would still show inside the folded frame.
  if (Section == GB_EtherNetIP) {
    L_EtherNetIP_IP->hide();
    Btn_EtherNetIP_Collapse->hide();
    Btn_EtherNetIP_Expande->show();
    GB_EtherNetIP_Visible = false;
  } else {
    L_DMX_DMX->hide();
    CB_DMX_DMX->hide();
    Btn_DMX_Collapse->hide();
    Btn_DMX_Expande->show();
    GB_DMX_Visible = false;
  }
  Move_GroupBoxs();
}

void TFParGen::Btn_GB_Expande(QGroupBox *Section) {
  if (Section == GB_EtherNetIP) {
    L_EtherNetIP_IP->show();
    Btn_EtherNetIP_Expande->hide();
    Btn_EtherNetIP_Collapse->show();
    // The flag has to be set before Move_GroupBoxs, which restores this section's height from it.
    // The DMX section has no such step there and is resized in its own branch.
    GB_EtherNetIP_Visible = true;
  } else {
    L_DMX_DMX->show();
    CB_DMX_DMX->show();
    Btn_DMX_Expande->hide();
    Btn_DMX_Collapse->show();
    GB_DMX_Visible = true;
    GB_DMX->resize(GB_DMX->width(), DMX_Expanded_Height);
  }
  Move_GroupBoxs();
}

void TFParGen::Show_Texts(const TPar_Gen_Texts &T) {
  for (int I = 0; I < Octet_Count; ++I) {
    Octet_Fields[I]->setText(T.IP[I]);
    Octet_Fields[Octet_Count + I]->setText(T.SM[I]);
    Octet_Fields[2 * Octet_Count + I]->setText(T.GAT[I]);
  }
  CB_EN_GAT->setChecked(T.EN_GAT);
  E_PORT->setText(EtherNetIP_Fixed_Port_Text);
  E_NB_Input->setText(T.NB_Input);
  E_NB_Output->setText(T.NB_Output);
  // An index outside the list leaves no direction selected.
  const bool Listed = T.DMX_DMX >= 0 && T.DMX_DMX < CB_DMX_DMX->count();
  CB_DMX_DMX->setCurrentIndex(Listed ? T.DMX_DMX : DMX_No_Direction);
  E_DMX_Num_Channel->setText(T.Num_Channels);
  E_DMX_Start_Channel->setText(T.Start_Channels);
}

// Takes the texts exactly as they stand, unchecked; an unselected direction comes out as index -1.
TPar_Gen_Texts TFParGen::Field_Texts() const {
  TPar_Gen_Texts T;
  for (int I = 0; I < Octet_Count; ++I) {
    T.IP[I] = Octet_Fields[I]->text();
    T.SM[I] = Octet_Fields[Octet_Count + I]->text();
    T.GAT[I] = Octet_Fields[2 * Octet_Count + I]->text();
  }
  T.EN_GAT = CB_EN_GAT->isChecked();
  T.PORT = E_PORT->text();
  T.NB_Input = E_NB_Input->text();
  T.NB_Output = E_NB_Output->text();
  T.DMX_DMX = CB_DMX_DMX->currentIndex();
  T.Num_Channels = E_DMX_Num_Channel->text();
  T.Start_Channels = E_DMX_Start_Channel->text();
  return T;
}

void TFParGen::FormShow() {
  // Texts is empty when the file could not be read, and Error then holds the reason.
  const TPar_Gen_Text_Read Read = Read_Par_Gen_Texts(State.Files.Par_Gen_File);
  Damaged_File = !Read.Texts.has_value();
  // A damaged file shows the values of a missing one, never what the last
  // showing (perhaps of another configuration) left in the fields.
  Show_Texts(Read.Texts.value_or(TPar_Gen_Texts{}));
  if (Damaged_File) {
    // The user's language first; the parser's words (file, line, column)
    // after them, for whoever looks into the file.
    Ask.Error(State.Str(Damaged_Str::Not_Read) + QStringLiteral("\n\n") + Read.Error);
    Set_Description_Alarm(L_SW_Desc, State.Str(Damaged_Str::Shows_Defaults), ParGen_Layout::Client_Width);
  } else {
    // The window is reused, so the normal description must be put back after a showing that
    // displayed the alarm.
    Set_Description(L_SW_Desc, State.Str(ParGen_Str::Description), ParGen_Layout::Client_Width);
  }
  // Filling the fields fired the change handlers; nothing was changed by the user.
  Is_Change = false;
}

int TFParGen::Show_Modal() {
  FormShow();
  return Show_Dialog(this, TDialog_Place::On_Screen);
}

void TFParGen::FormActivate() {
  if (pos().y() < 0)
    move(pos().x(), 0);
}

void TFParGen::On_Change() { Is_Change = true; }

// The window closes only at the end of the handler. A failed check returns early and a failed copy
// or save throws, so in each case done() is not reached and the entries stay in the fields.
void TFParGen::Btn_OKClick() {
  Run_Handler(Ask, [this] {
    const TPar_Gen_Texts Texts = Field_Texts();
    // The result is the number of a string-table entry. It serves both as the message to show and
    // as the key by which Field_At_Fault finds the field.
    if (const std::optional<int> Failed = Controllo_Dati(Texts)) {
      Ask.Error(State.Str(*Failed));
      Focus_Field_At_Fault(*Failed);
      return;
    }
    QString Kept;
    if (Damaged_File) {
      // The copy must come before the save, because both use the same path and the save would
      // replace the unreadable contents. If the copy fails, the throw leaves the file as it was.
      const TDamaged_Copy Copy = Keep_Damaged_Copy(State.Files.Par_Gen_File);
      if (!Copy.Ok)
        throw TFenrik_Error(Copy.Error);
      Kept = Copy.Copy_Path;
    }
    if (const TSave_Result Saved = Save_Par_Gen_File(State.Files.Par_Gen_File, Texts); !Saved.Ok)
      throw TFenrik_Error(Saved.Error);
    Damaged_File = false;
    if (!Kept.isEmpty())
      Ask.Information(State.Str(Damaged_Str::Kept_As) + QDir::toNativeSeparators(Kept));
    done(QDialog::Accepted);
  });
}

QLineEdit *TFParGen::Field_At_Fault(int Failed_Check) const {
  using namespace Par_Gen_Check_Str;
  // The index is right only while the twelve octet messages are numbered without gaps in the order
  // of Octet_Fields. The third mask octet, for example, is IP_1 + 6 and gives field 6, E_SM3.
  if (Failed_Check >= IP_1 && Failed_Check < GAT_1 + Octet_Count)
    return Octet_Fields[static_cast<std::size_t>(Failed_Check - IP_1)];
  if (Failed_Check == Num_Channels)
    return E_DMX_Num_Channel;
  // A sum of start channel and channel count that fails the check is put down to the start
  // channel, not to the count.
  if (Failed_Check == Start_Channel || Failed_Check == Channel_Sum)
    return E_DMX_Start_Channel;
  return nullptr;  // the port, which no one can edit
}

void TFParGen::Focus_Field_At_Fault(int Failed_Check) {
  QLineEdit *Field = Field_At_Fault(Failed_Check);
  if (!Field)
    return;
  // A collapsed section opens, so that the field can be seen and typed in.
  if (Field->parentWidget() == GB_EtherNetIP && !GB_EtherNetIP_Visible)
    Btn_GB_Expande(GB_EtherNetIP);
  else if (Field->parentWidget() == GB_DMX && !GB_DMX_Visible)
    Btn_GB_Expande(GB_DMX);
  // A line edit selects its own text when reached by Tab, but not with this focus reason, so
  // selectAll follows; typing then replaces the rejected value.
  Field->setFocus(Qt::OtherFocusReason);
  Field->selectAll();
}

void TFParGen::Btn_CancelClick() {
  // The question appears only after a change since the last FormShow. Typing a value and then
  // restoring it still counts as a change.
  if (Is_Change && !Ask.Ask_Yes_No(State.Str(ParGen_Str::Exit_Without_Saving)))
    return;
  done(QDialog::Rejected);
}

bool TFParGen::event(QEvent *Event) {
  if (Event->type() == QEvent::WindowActivate)
    FormActivate();
  return QDialog::event(Event);
}

bool TFParGen::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->text() == Octet_Separator) {
    const auto Field = std::find(Octet_Fields.begin(), Octet_Fields.end(), Watched);
    if (Field != Octet_Fields.end()) {
      // "." moves on to the next octet and is never typed; the last octet
      // has nowhere to go.
      const auto Next = Field + 1;
      // The walk crosses from row to row: "." in the last address octet goes to the first mask
      // octet. The Tab reason makes the line edit select its text, so the next digit typed
      // replaces the old value.
      if (Next != Octet_Fields.end() && (*Next)->isVisible() && (*Next)->isEnabled())
        (*Next)->setFocus(Qt::TabFocusReason);
      // Consumes the key even when there was no field to move to, so the dot does not reach the
      // text.
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TFParGen::keyPressEvent(QKeyEvent *Event) {
  // Neither button is a cancel button: Esc must not throw the user's edits away.
  if (Event->matches(QKeySequence::Cancel)) {
    // Ends the key here, since the handler of QDialog would answer Esc by calling reject().
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}
