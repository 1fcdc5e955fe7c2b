// Oskin, the library test client: program entry.
#include "FMain.h"

using namespace vcl;

int main() {  // no command line is read
  try {
    Application->Initialize();
    Application->CreateForm(FMain);
    Application->Run();
  } catch (const Exception& E) {
    Application->ShowException(E);
  } catch (...) {
    Application->ShowException(Exception(String()));
  }
  return 0;
}
