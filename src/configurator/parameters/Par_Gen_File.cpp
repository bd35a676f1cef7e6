/*
 * Reads the communication parameters from XML as editable texts or as plain numbers, checks them
 * and writes them back. Both readers look up the same element names that the writer uses, and take
 * their fallbacks from a default-constructed struct. Saving goes through Element_Texts twice, once
 * to test each text and once to build the document. Saving doesn't run Controllo_Dati, so a caller
 * that wants range checks has to call it first.
 */
#include "configurator/parameters/Par_Gen_File.h"

#include "common/text/File_Replace.h"

#include "common/text/Text_Rules.h"
#include "common/text/Xml_Reading.h"
#include "configurator/state/Program_State.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace {

using namespace Par_Gen_Xml;

const std::array<QString, Octet_Count> IP_Elements{EtherNetIP_IP1, EtherNetIP_IP2, EtherNetIP_IP3,
                                                   EtherNetIP_IP4};
const std::array<QString, Octet_Count> SM_Elements{EtherNetIP_SM1, EtherNetIP_SM2, EtherNetIP_SM3,
                                                   EtherNetIP_SM4};
const std::array<QString, Octet_Count> GAT_Elements{EtherNetIP_GAT1, EtherNetIP_GAT2, EtherNetIP_GAT3,
                                                    EtherNetIP_GAT4};

// Indentation of the written file; readers ignore the whitespace between elements.
constexpr int Document_Indent = 2;

QString Native(const QString &Path) { return QDir::toNativeSeparators(Path); }

// Every element with its text, in the order the file holds them.
std::vector<std::pair<QString, QString>> Element_Texts(const TPar_Gen_Texts &T) {
  std::vector<std::pair<QString, QString>> Elements;
  for (int I = 0; I < Octet_Count; ++I)
    Elements.emplace_back(IP_Elements[I], T.IP[I]);
  for (int I = 0; I < Octet_Count; ++I)
    Elements.emplace_back(SM_Elements[I], T.SM[I]);
  for (int I = 0; I < Octet_Count; ++I)
    Elements.emplace_back(GAT_Elements[I], T.GAT[I]);
  // The gateway octets above are written even when this flag is off, so they come back when the
  // gateway is enabled again.
  Elements.emplace_back(EtherNetIP_EN_GAT, T.EN_GAT ? Flag_On : Flag_Off);
  Elements.emplace_back(EtherNetIP_PORT, T.PORT);
  Elements.emplace_back(EtherNetIP_NB_Input, T.NB_Input);
  Elements.emplace_back(EtherNetIP_NB_Output, T.NB_Output);
  Elements.emplace_back(DMX_DMX, QString::number(T.DMX_DMX));
  Elements.emplace_back(DMX_Num_Channels, T.Num_Channels);
  Elements.emplace_back(DMX_Start_Channels, T.Start_Channels);
  return Elements;
}

// A negative position means that no offending character was found.
bool Storable_In_Xml(const QString &Text) { return First_Unstorable_Xml_Char(Text) < 0; }

// A missing element is read as a null string, which is no number, so it ends in Fallback just as
// unreadable text does.
std::int32_t Int_Of(const QDomNode &Root, const QString &Name, std::int32_t Fallback) {
  return Str_To_Int_Def(Child_Text(Root, Name, QString()), Fallback);
}

}  // namespace

TPar_Gen_Text_Read Read_Par_Gen_Texts(const QString &Path) {
  TPar_Gen_Text_Read Result;
  const TPar_Gen_Texts Fallback;
  if (!QFileInfo::exists(Path)) {
    Result.Texts = Fallback;
    return Result;
  }
  const Xml_Load_Result Loaded = Load_Xml_File(Path);
  if (!Loaded.Ok) {
    Result.Error = Loaded.Describe(Native(Path));
    return Result;
  }
  const QDomNode Root = Xml_Root(Loaded.Document);
  TPar_Gen_Texts T;
  // Texts are taken as they stand, without range checks: an octet of "999" reaches the window and
  // is refused only by Controllo_Dati.
  for (int I = 0; I < Octet_Count; ++I) {
    T.IP[I] = Child_Text(Root, IP_Elements[I], Fallback.IP[I]);
    T.SM[I] = Child_Text(Root, SM_Elements[I], Fallback.SM[I]);
    T.GAT[I] = Child_Text(Root, GAT_Elements[I], Fallback.GAT[I]);
  }
  T.EN_GAT = Child_Text(Root, EtherNetIP_EN_GAT, Flag_Off) == Flag_On;
  // EtherNetIP_PORT is not read: the port is fixed.
  T.PORT = EtherNetIP_Fixed_Port_Text;
  T.NB_Input = Child_Text(Root, EtherNetIP_NB_Input, Fallback.NB_Input);
  T.NB_Output = Child_Text(Root, EtherNetIP_NB_Output, Fallback.NB_Output);
  // The direction is the one element converted to a number here, so a text that is not a number
  // becomes DMX_Direction_Out.
  T.DMX_DMX = Int_Of(Root, DMX_DMX, Fallback.DMX_DMX);
  T.Num_Channels = Child_Text(Root, DMX_Num_Channels, Fallback.Num_Channels);
  T.Start_Channels = Child_Text(Root, DMX_Start_Channels, Fallback.Start_Channels);
  Result.Texts = T;
  return Result;
}

TPar_Gen_Value_Read Read_Par_Gen_Values(const QString &Path) {
  TPar_Gen_Value_Read Result;
  if (!QFileInfo::exists(Path)) {
    Result.Status = TPar_Gen_Read_Status::No_File;
    return Result;
  }
  const Xml_Load_Result Loaded = Load_Xml_File(Path);
  if (!Loaded.Ok) {
    Result.Status = TPar_Gen_Read_Status::Error;
    Result.Error = Loaded.Describe(Native(Path));
    return Result;
  }
  const QDomNode Root = Xml_Root(Loaded.Document);
  const TPar_Gen_Values Fallback;
  TPar_Gen_Values V;
  // Only text that is not a number falls back; 300 comes out as 300. The gateway octets read here
  // are provisional, as the flag test after the loop may overwrite them, so that test has to stay
  // below.
  for (int I = 0; I < Octet_Count; ++I) {
    V.IP[I] = Int_Of(Root, IP_Elements[I], Fallback.IP[I]);
    V.SM[I] = Int_Of(Root, SM_Elements[I], Fallback.SM[I]);
    V.GAT[I] = Int_Of(Root, GAT_Elements[I], Fallback.GAT[I]);
  }
  // Only exactly "1" enables the gateway; anything else, or no element, means none.
  if (Child_Text(Root, EtherNetIP_EN_GAT, Flag_Off) != Flag_On)
    V.GAT.fill(No_Gateway_Octet);
  V.DMX_DMX = Int_Of(Root, DMX_DMX, Fallback.DMX_DMX);
  V.Num_Channels = Int_Of(Root, DMX_Num_Channels, Fallback.Num_Channels);
  V.Start_Channels = Int_Of(Root, DMX_Start_Channels, Fallback.Start_Channels);
  Result.Status = TPar_Gen_Read_Status::Loaded;
  Result.Values = V;
  return Result;
}

QByteArray Par_Gen_Document(const TPar_Gen_Texts &Texts) {
  QDomDocument Doc;
  // The qualified name is needed: a bare Root would mean the variable being declared here.
  QDomElement Root = Doc.createElement(Par_Gen_Xml::Root);
  Doc.appendChild(Root);
  for (const auto &[Name, Text] : Element_Texts(Texts)) {
    QDomElement E = Doc.createElement(Name);
    // An empty text still gets its element, only without a text node, so the number of elements
    // stays the same.
    if (!Text.isEmpty())
      E.appendChild(Doc.createTextNode(Text));
    Root.appendChild(E);
  }
  // Appended to the document and not to Root, so the comment follows the closing root tag and is
  // not among the children that the readers search.
  Doc.appendChild(Doc.createComment(File_Version_Comment));
  return Doc.toByteArray(Document_Indent);
}

TSave_Result Save_Par_Gen_File(const QString &Path, const TPar_Gen_Texts &Texts) {
  // All texts are tested before anything is written, so a bad one leaves the old file untouched.
  // The message names only the first element that fails.
  for (const auto &[Name, Text] : Element_Texts(Texts)) {
    if (!Storable_In_Xml(Text))
      return TSave_Result::Failed(
          QStringLiteral("%1: the value of %2 holds a character that an XML file cannot store").arg(Native(Path), Name));
  }
  return Replace_File(Path, Par_Gen_Document(Texts));
}

std::optional<int> Controllo_Dati(const TPar_Gen_Texts &Texts) {
  using namespace Par_Gen_Limits;
  // Text that is not a number becomes -1, which lies below the lower limits 0, 24 and 1 and
  // differs from the port, so the range tests need no separate case for it.
  const auto Number = [](const QString &Text) { return Str_To_Int_Def(Text, Not_A_Number); };
  const auto Is_Octet = [&](const QString &Text) {
    const std::int32_t N = Number(Text);
    return N >= Octet_Min && N <= Octet_Max;
  };
  for (int I = 0; I < Octet_Count; ++I)
    if (!Is_Octet(Texts.IP[I]))
      return Par_Gen_Check_Str::IP_1 + I;
  for (int I = 0; I < Octet_Count; ++I)
    if (!Is_Octet(Texts.SM[I]))
      return Par_Gen_Check_Str::SM_1 + I;
  if (Texts.EN_GAT) {
    for (int I = 0; I < Octet_Count; ++I)
      if (!Is_Octet(Texts.GAT[I]))
        return Par_Gen_Check_Str::GAT_1 + I;
  }
  if (Number(Texts.PORT) != EtherNetIP_Fixed_Port)
    return Par_Gen_Check_Str::Port;
  const std::int32_t Channels = Number(Texts.Num_Channels);
  if (Channels < Num_Channels_Min || Channels > Num_Channels_Max)
    return Par_Gen_Check_Str::Num_Channels;
  // Start alone may reach 512, but the sum test below is tighter: 496 channels from 17 end at 496
  // + 17 - 1 = 512 and pass, while from 18 they end at 513 and fail. With 24 channels the last
  // start that passes is 489.
  const std::int32_t Start = Number(Texts.Start_Channels);
  if (Start < Start_Channel_Min || Start > DMX_Universe)
    return Par_Gen_Check_Str::Start_Channel;
  // Both are in range here, so the sum cannot overflow.
  if (Channels + Start - 1 > DMX_Universe)
    return Par_Gen_Check_Str::Channel_Sum;
  return std::nullopt;
}
