@echo off
rem Removes the registrations that install.cmd made of this package's Corvantis filter DLLs.
rem On 64-bit Windows both, each with the regsvr32 of its own bitness; on
rem 32-bit Windows the x86 one. Run it from an administrator's command prompt,
rem from any folder. Exits non-zero when a removal fails.
setlocal
set "here=%~dp0"
set "system=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "system=%SystemRoot%\Sysnative"
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" goto windows64

call :unregister "%here%x86\corvantis.dll" "%system%\regsvr32.exe"
if errorlevel 1 exit /b 1
echo Corvantis: removed the registration of "%here%x86\corvantis.dll".
exit /b 0

:windows64
set failed=
call :unregister "%here%x64\corvantis.dll" "%system%\regsvr32.exe"
if errorlevel 1 set failed=1
call :unregister "%here%x86\corvantis.dll" "%SystemRoot%\SysWOW64\regsvr32.exe"
if errorlevel 1 set failed=1
if defined failed exit /b 1
echo Corvantis: removed the registrations of "%here%x64\corvantis.dll" and "%here%x86\corvantis.dll".
exit /b 0

rem unregister DLL REGSVR32
:unregister
if not exist "%~1" (
  echo Corvantis: cannot unregister "%~1": the file is missing.
  exit /b 1
)
"%~2" /u /s "%~1"
if errorlevel 1 (
  echo Corvantis: could not unregister "%~1" with "%~2" ^(exit code %errorlevel%^); run uninstall.cmd from an administrator's command prompt.
  exit /b 1
)
exit /b 0
