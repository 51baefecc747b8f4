@echo off
rem kovctl on a PC: the drivers beside kovctl.exe load the simulated
rem backplane of ..\simulator (on the controller, run kovctl.exe itself:
rem the platform's UlvexSDK.dll drives the modules there).
setlocal
set "PATH=%~dp0..\simulator;%PATH%"
"%~dp0kovctl.exe" %*
exit /b %ERRORLEVEL%
