// Over HTTPS the module talks only to a server whose certificate the host
// trusts, names the server and is in date. The HTTPS fixture runs one real
// server for each certificate a client must refuse; "&Generar Data" against
// it shows the refusal to the user in Spanish, naming the server, and the
// server's request log shows that no request (so no password) reached it.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "DArEvura.h"
#include "DGnGpiob.h"
#include "E2eServer.h"
#include "UGnGpiob.h"
#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "core/Text.h"
#include "hostforms/Ugnproce.h"
#include "testsupport/MessageBoxWatcher.h"
#include "testsupport/Windows.h"

namespace {

struct Refusal {
  const char* name;
  const wchar_t* server;  // the fixture's name for that server
  const wchar_t* cause;   // the transport's text for the refusal
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class HttpsRefusal : public testing::TestWithParam<Refusal> {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Available()) << core::ToUtf8(server_.Why());
    ASSERT_EQ(server_.Protocol(), L"HTTPS") << "these cases need the HTTPS fixture";
    server_.SignOn(L"1");
    module::CrearFormas();
    form_ = FrmGnGpiob;
    form_->Show();
  }
  void TearDown() override { module::Unload(); }

  // Request lines of a server's log (its start and stop notes are not).
  size_t Requests(const std::wstring& log) const {
    std::wstringstream lines(server_.ReadText(log));
    std::wstring line;
    size_t n = 0;
    while (std::getline(lines, line))
      if (line.find(L"\"route\":") != std::wstring::npos) ++n;
    return n;
  }

  e2e::Server& server_ = e2e::Server::Get();
  TFrmGnGpiob* form_ = nullptr;
};

TEST_P(HttpsRefusal, IsShownNamingTheServerAndNothingIsSent) {
  const Refusal& c = GetParam();
  std::wstring port = core::Trim(server_.ReadText(std::wstring(L"port-") + c.server));
  ASSERT_FALSE(port.empty()) << "the fixture started no server " << core::ToUtf8(c.server);
  std::wstring address = L"localhost:" + port;
  gStParSrv = address;
  form_->EdtFecInic.SetText(core::DateToStr(core::EncodeDate(2024, 1, 1)));
  form_->EdtFecFina.SetText(core::DateToStr(core::EncodeDate(2024, 12, 31)));

  testsupport::MessageBoxWatcher boxes;
  testsupport::Click(form_->BitBtnAcepta.Handle());
  testsupport::PumpMessages();
  ASSERT_TRUE(boxes.WaitForBoxes(1));
  EXPECT_EQ(boxes.Boxes()[0].text,
            kGenerationErrorPrefix + (L"No se pudo comunicar con el servidor de aplicaciones " +
                                      address + L": " + c.cause));
  EXPECT_FALSE(DtmGnGpiob->SClntDtStInfoBase.Active());
  EXPECT_FALSE(form_->SpdBttnProcesar.Enabled());
  EXPECT_EQ(Requests(std::wstring(L"server-") + c.server + L".log"), 0u)
      << "the server read a request over a connection the client should have refused";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpsRefusal,
    testing::Values(
        Refusal{"UnknownAuthority", L"unknown-authority",
                L"el certificado del servidor no es de una autoridad de confianza (12045)"},
        Refusal{"OtherName", L"other-name",
                L"el certificado del servidor no corresponde a su nombre (12038)"},
        Refusal{"Expired", L"expired",
                L"el certificado del servidor está caducado o aún no es válido (12037)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
