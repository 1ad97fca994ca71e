-- Loads the firmware FIRMWARE through load_file_memory into memories of
-- several shapes and writes each, element by element, in hex: a 32-bit ROM
-- at byte address 0 and a RAM at 80000000, the ROM's four byte lanes, and a
-- 128-bit ROM. ORDER "big" takes Intel HEX and S-records big-endian.
package memory8 is new work.load_file_memory generic map (WIDTH => 8);
package memory32 is new work.load_file_memory generic map (WIDTH => 32);
package memory128 is new work.load_file_memory generic map (WIDTH => 128);

library ieee;
use ieee.std_logic_1164.all;
use std.textio.all;
use work.load_file_vhpi.all;

entity firmware_vhpi_tb is
    generic (FIRMWARE : string := "firmware.elf"; ORDER : string := "");
end entity;

architecture test of firmware_vhpi_tb is
begin
    process
        variable rom : work.memory32.memory_pointer := new work.memory32.memory_array(0 to 1025);
        variable ram : work.memory32.memory_pointer := new work.memory32.memory_array(0 to 255);
        type lane_array is array (0 to 3) of work.memory8.memory_pointer;
        variable lanes : lane_array;
        variable wide : work.memory128.memory_pointer := new work.memory128.memory_array(0 to 256);
        file rom_out : text open write_mode is "rom.out";
        file ram_out : text open write_mode is "ram.out";
        file lane0_out : text open write_mode is "lane0.out";
        file lane1_out : text open write_mode is "lane1.out";
        file lane2_out : text open write_mode is "lane2.out";
        file lane3_out : text open write_mode is "lane3.out";
        file wide_out : text open write_mode is "wide.out";
        variable l : line;
    begin
        if ORDER /= "" then
            load_file_byte_order(ORDER);
        end if;
        work.memory32.load_file_read_part(FIRMWARE, rom.all, x"00000000");
        work.memory32.load_file_read_part(FIRMWARE, ram.all, x"80000000");
        for k in lanes'range loop
            lanes(k) := new work.memory8.memory_array(0 to 1025);
            work.memory8.load_file_read_part(FIRMWARE, lanes(k).all, x"00000000", k, 4);
        end loop;
        work.memory128.load_file_read_part(FIRMWARE, wide.all, x"00000000");
        for i in rom.all'range loop
            write(l, to_hstring(rom(i))); writeline(rom_out, l);
        end loop;
        for i in ram.all'range loop
            write(l, to_hstring(ram(i))); writeline(ram_out, l);
        end loop;
        for i in 0 to 1025 loop
            write(l, to_hstring(lanes(0)(i))); writeline(lane0_out, l);
            write(l, to_hstring(lanes(1)(i))); writeline(lane1_out, l);
            write(l, to_hstring(lanes(2)(i))); writeline(lane2_out, l);
            write(l, to_hstring(lanes(3)(i))); writeline(lane3_out, l);
        end loop;
        for i in wide.all'range loop
            write(l, to_hstring(wide(i))); writeline(wide_out, l);
        end loop;
        wait;
    end process;
end architecture;
