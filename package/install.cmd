@echo off
rem Registers the Corvantis filter DLLs of this package, each with the regsvr32 of its own bitness.
rem On 64-bit Windows: x64\corvantis.dll for 64-bit hosts and x86\corvantis.dll
rem for 32-bit hosts; on 32-bit Windows only x86\corvantis.dll. Run it from an
rem administrator's command prompt, from any folder. Exits non-zero when a
rem registration fails.
setlocal
set "here=%~dp0"
rem A 32-bit cmd on 64-bit Windows sees SysWOW64 as System32: Sysnative is the real one.
set "system=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "system=%SystemRoot%\Sysnative"
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" goto windows64

call :register "%here%x86\corvantis.dll" "%system%\regsvr32.exe"
if errorlevel 1 exit /b 1
echo Corvantis: registered "%here%x86\corvantis.dll" for 32-bit hosts.
exit /b 0

:windows64
call :register "%here%x64\corvantis.dll" "%system%\regsvr32.exe"
if errorlevel 1 exit /b 1
call :register "%here%x86\corvantis.dll" "%SystemRoot%\SysWOW64\regsvr32.exe"
if errorlevel 1 (
  echo Corvantis: "%here%x64\corvantis.dll" stays registered for 64-bit hosts; uninstall.cmd removes it.
  exit /b 1
)
echo Corvantis: registered "%here%x64\corvantis.dll" for 64-bit hosts and "%here%x86\corvantis.dll" for 32-bit hosts.
exit /b 0

rem register DLL REGSVR32
:register
if not exist "%~1" (
  echo Corvantis: cannot register "%~1": the file is missing.
  exit /b 1
)
"%~2" /s "%~1"
if errorlevel 1 (
  echo Corvantis: could not register "%~1" with "%~2" ^(exit code %errorlevel%^); run install.cmd from an administrator's command prompt.
  exit /b 1
)
exit /b 0
