#include "run/usage.h"

#include <string_view>

namespace run {

std::string_view version_text() {
  return "vaskel 1.6\nVASKEL v 1.6 Manutenzione hroute\n";
}

// Plain ASCII, so the text reads the same on any console and in any file it is sent to.
std::string_view usage_text() {
  return "Uso: vaskel [/S]\n"
         "     vaskel --help | --version\n"
         "\n"
         "Pulisce HROUTE.SYS, il file delle rotte della stazione FBB: toglie i commenti,\n"
         "le righe malformate e i nominativi di forma errata, e lascia un solo record per\n"
         "nominativo. Il file com'era prima resta come HROUTE.OLD, il resoconto del\n"
         "lavoro va in VASKEL.RES.\n"
         "\n"
         "  /S         ordina anche i record, senza distinguere maiuscole e minuscole\n"
         "             (solo come primo argomento, /S o /s)\n"
         "  --help     mostra questo testo\n"
         "  --version  mostra la versione\n"
         "\n"
         "La stazione: vaskel legge INIT.SRV nella directory del nome con cui e' avviato\n"
         "se questo contiene una / (anche un link simbolico, come ./vaskel), altrimenti\n"
         "in quella del programma. La 5a riga significativa di INIT.SRV e' la directory\n"
         "di HROUTE.SYS e HROUTE.OLD (con la \\ finale), la 14a indica la directory di\n"
         "VASKEL.RES. Con /S i file temporanei %tmp0, %tmp1, ... vanno nella directory\n"
         "corrente.\n"
         "\n"
         "Le unita' DOS: un percorso C:\\... sta sotto la directory indicata dalla\n"
         "variabile VASKEL_DRIVE_C, e cosi' per ogni lettera (VASKEL_DRIVE_X); senza la\n"
         "variabile l'unita' e' la radice /. Maiuscole e minuscole dei nomi non contano.\n"
         "\n"
         "Stato di uscita: 0 a lavoro completo, 1 dopo un errore (anche quando il file\n"
         "ordinato non si puo' mettere al suo posto; HROUTE.OLD ha il file di prima).\n";
}

std::optional<std::string_view> asked_text(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view first(argv[1]);
  if (first == "--help") return usage_text();
  if (first == "--version") return version_text();
  return std::nullopt;
}

}  // namespace run
